// Growable array; appending to a full array grows by the step (16 unless set).
// A bad index is reported and never used: reading it gives a default value,
// writing it changes nothing in the array.
#pragma once

#include <new>
#include <utility>

#include "base.h"

namespace Zarvo {

template <typename T>
class Array {
 public:
  explicit Array(_dword step = 16) : mStep(step ? step : 16) {}
  Array(const Array& other) : mStep(other.mStep) { CopyFrom(other); }
  Array(Array&& other) noexcept { Swap(other); }
  ~Array() { Reset(); }
  Array& operator=(const Array& other) {
    // Without the self check Reset would destroy the source. The target keeps its own step.
    if (this != &other) { Reset(); CopyFrom(other); }
    return *this;
  }
  Array& operator=(Array&& other) noexcept {
    if (this != &other) { Reset(); Swap(other); }
    return *this;
  }

  _dword Length() const { return mLength; }
  _dword Capacity() const { return mCapacity; }
  bool IsIndexValid(_dword index) const { return index < mLength; }
  T& operator[](_dword index) { return ZASSERT(IsIndexValid( index )) ? mData[index] : Outside(); }
  const T& operator[](_dword index) const { return ZASSERT(IsIndexValid( index )) ? mData[index] : Outside(); }
  T* Data() { return mData; }
  const T* Data() const { return mData; }
  T* begin() { return mData; }
  T* end() { return mData + mLength; }
  const T* begin() const { return mData; }
  const T* end() const { return mData + mLength; }

  void Append(const T& value) { Insert(mLength, value); }
  void Append(T&& value) { InsertMove(mLength, std::move(value)); }
  // The copy is taken first because value may refer to an element of this array, which growing or
  // shifting would move.
  void Insert(_dword index, const T& value) { T copy(value); InsertMove(index, std::move(copy)); }
  void InsertMove(_dword index, T&& value) {
    if (index > mLength) index = mLength;
    if (mLength == mCapacity) Grow(mCapacity + mStep);
    // The slot past the end is raw, so it needs an object before anything is assigned to it.
    // Inserting at 1 into a, b, c builds slot 3, moves c to 3 and b to 2, then fills 1.
    new (mData + mLength) T();
    for (_dword i = mLength; i > index; --i) mData[i] = std::move(mData[i - 1]);
    mData[index] = std::move(value);
    ++mLength;
  }
  void RemoveAt(_dword index) {
    if (!ZASSERT(IsIndexValid( index ))) return;
    for (_dword i = index; i + 1 < mLength; ++i) mData[i] = std::move(mData[i + 1]);
    mData[--mLength].~T();
  }
  _dword IndexOf(const T& value) const {
    for (_dword i = 0; i < mLength; ++i)
      if (mData[i] == value) return i;
    return 0xFFFFFFFFu;
  }
  // Keeps the memory for reuse; Reset also releases it.
  void Clear() {
    for (_dword i = 0; i < mLength; ++i) mData[i].~T();
    mLength = 0;
  }
  void Reserve(_dword capacity) { if (capacity > mCapacity) Grow(capacity); }

 private:
  // What a bad index reaches: a value of its own, made afresh each time.
  static T& Outside() {
    static T sOutside;
    sOutside = T();
    return sOutside;
  }
  void Grow(_dword capacity) {
    T* data = static_cast<T*>(::operator new(sizeof(T) * capacity));
    for (_dword i = 0; i < mLength; ++i) {
      new (data + i) T(std::move(mData[i]));
      mData[i].~T();
    }
    ::operator delete(mData);
    mData = data;
    mCapacity = capacity;
  }
  void Reset() {
    Clear();
    ::operator delete(mData);
    mData = _null;
    mCapacity = 0;
  }
  void CopyFrom(const Array& other) {
    if (other.mLength) Grow(other.mLength);
    for (_dword i = 0; i < other.mLength; ++i) new (mData + i) T(other.mData[i]);
    mLength = other.mLength;
  }
  void Swap(Array& other) {
    std::swap(mData, other.mData);
    std::swap(mLength, other.mLength);
    std::swap(mCapacity, other.mCapacity);
    std::swap(mStep, other.mStep);
  }

  T* mData = _null;
  _dword mLength = 0;
  _dword mCapacity = 0;
  _dword mStep = 16;
};

}  // namespace Zarvo
