#include "app/base_object.h"

#include <atomic>

namespace serenade::app {
namespace {
// Objects are made on the main thread, but the count is cheap to keep exact
// from any thread.
std::atomic<int> g_live{0};
}  // namespace

C_BaseObject::C_BaseObject() : objectNumber_(++g_live) {}
C_BaseObject::C_BaseObject(const C_BaseObject&) : objectNumber_(++g_live) {}
C_BaseObject::~C_BaseObject() { --g_live; }
int C_BaseObject::LiveObjects() { return g_live.load(); }

}  // namespace serenade::app
