#pragma once
// The root of the engine's classes. Every object carries a number taken
// from the count of live objects when it was made; the count goes down as
// objects go away, so numbers are reused and say how crowded the run was.
namespace serenade::app {

class C_BaseObject {
 public:
  C_BaseObject();
  virtual ~C_BaseObject();
  C_BaseObject(const C_BaseObject&);
  C_BaseObject& operator=(const C_BaseObject&) { return *this; }  // keeps its own number

  int objectNumber() const { return objectNumber_; }
  static int LiveObjects();

 private:
  int objectNumber_;
};

}  // namespace serenade::app
