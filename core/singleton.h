// One instance per class, reachable through Instance(); a second construction
// is reported.
#pragma once

#include "base.h"

namespace Zarvo {

template <typename T>
class Singleton {
 public:
  static T* Instance() { return sSingleton; }

 protected:
  Singleton() {
    if (ZASSERT(sSingleton == _null)) sSingleton = static_cast<T*>(this);
  }
  ~Singleton() {
    if (sSingleton == static_cast<T*>(this)) sSingleton = _null;
  }
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 private:
  static T* sSingleton;
};

template <typename T>
T* Singleton<T>::sSingleton = _null;

}  // namespace Zarvo
