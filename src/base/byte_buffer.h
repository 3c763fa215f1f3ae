#pragma once
// An owned block of bytes that is not zero-filled on creation: entry reads
// fill it straight from the file, so clearing it first would be wasted work.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace serenade {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t size)
      : data_(size ? new std::uint8_t[size] : nullptr), size_(size) {}

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

}  // namespace serenade
