// The engine's small containers: doubly linked list, insertion-ordered hash
// table, ring-buffer queue, stack and sorted array. Misuse is reported through
// the assertion report, never by stopping.
#pragma once

#include <functional>
#include <utility>

#include "array.h"
#include "digest.h"
#include "wstring.h"

namespace Zarvo {

// ---- linked list: nodes carry the links, the list does not own them ------
template <typename T>
struct LinkNode {
  T* mPrev = _null;
  T* mNext = _null;
};

// The links sit inside the node, so a node can be in only one such list at a time and must be
// removed before it is destroyed.
template <typename T>  // T derives from LinkNode<T>
class Link {
 public:
  T* First() const { return mFirst; }
  T* Last() const { return mLast; }
  _dword Count() const { return mCount; }
  void InsertTail(T* node) {
    if (!ZASSERT(node != _null)) return;
    node->mPrev = mLast;
    node->mNext = _null;
    // In an empty list the new node becomes the first as well as the last.
    if (mLast) mLast->mNext = node; else mFirst = node;
    mLast = node;
    ++mCount;
  }
  void InsertHead(T* node) {
    if (!ZASSERT(node != _null)) return;
    node->mNext = mFirst;
    node->mPrev = _null;
    if (mFirst) mFirst->mPrev = node; else mLast = node;
    mFirst = node;
    ++mCount;
  }
  // node must be in this list, which is not checked: a null link is taken to mean that end of the
  // list. Code that removes while walking must read mNext first, because it is cleared here.
  void Remove(T* node) {
    if (!ZASSERT(node != _null)) return;
    if (node->mPrev) node->mPrev->mNext = node->mNext; else mFirst = node->mNext;
    if (node->mNext) node->mNext->mPrev = node->mPrev; else mLast = node->mPrev;
    node->mPrev = node->mNext = _null;
    --mCount;
  }
 private:
  T* mFirst = _null;
  T* mLast = _null;
  _dword mCount = 0;
};

// ---- hash table ------------------------------------------------------------
template <typename K>
struct HashTraits;
template <>
struct HashTraits<WString> {
  // Equal ignores case, so NameHash has to give one value for all spellings that differ only in
  // case, or lookups would miss.
  static _dword Hash(const WString& key) { return NameHash(key); }
  static bool Equal(const WString& a, const WString& b) { return a.EqualsNoCase(b); }
};
template <typename P>
struct HashTraits<P*> {
  // Keys are compared by address. On 64-bit systems the hash keeps only the low 32 bits; Equal
  // separates pointers that share them.
  static _dword Hash(P* key) { return _dword(uintptr_t(key)); }
  static bool Equal(P* a, P* b) { return a == b; }
};
template <>
struct HashTraits<_dword> {
  static _dword Hash(_dword key) { return key; }
  static bool Equal(_dword a, _dword b) { return a == b; }
};

// Buckets keep ascending hash order; every node is also chained in insertion
// order, which is the iteration order.
template <typename K, typename V, typename Traits = HashTraits<K>>
class Hash {
 public:
  struct Node {
    K mKey;
    V mValue;
    // Kept so that bucket order and most mismatches can be settled without calling Equal.
    _dword mHash;
    Node* mBucketNext;
    Node* mOrderPrev;
    Node* mOrderNext;
  };

  // A zero divisor is reported and then replaced by 1, since the bucket index is a remainder.
  explicit Hash(_dword divisor = 397) : mDivisor(divisor) { ZASSERT(divisor > 0); if (!mDivisor) mDivisor = 1; }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() { Clear(); }

  _dword Count() const { return mCount; }
  Node* First() const { return mFirst; }
  static Node* Next(Node* node) { return node->mOrderNext; }

  // The pointer leads into the node and stays good until that entry is removed or the table
  // cleared; inserting others does not move nodes.
  V* Find(const K& key) const {
    Node* n = FindNode(key);
    return n ? &n->mValue : _null;
  }
  // Inserts or replaces; returns the stored value.
  V& Set(const K& key, V value) {
    // Replacing keeps the stored key, with its original spelling, and its place in the iteration
    // order.
    if (Node* n = FindNode(key)) { n->mValue = std::move(value); return n->mValue; }
    if (!mBuckets) {
      mBuckets = new Node*[mDivisor];
      for (_dword i = 0; i < mDivisor; ++i) mBuckets[i] = _null;
    }
    _dword h = Traits::Hash(key);
    Node* node = new Node{key, std::move(value), h, _null, mLast, _null};
    // slot points at the link to change, so the bucket head and a link inside the chain are
    // handled alike. With divisor 397, hashes 5 and 402 share bucket 5; another key with hash 5
    // goes between them.
    Node** slot = &mBuckets[h % mDivisor];
    while (*slot && (*slot)->mHash <= h) slot = &(*slot)->mBucketNext;
    node->mBucketNext = *slot;
    *slot = node;
    if (mLast) mLast->mOrderNext = node; else mFirst = node;
    mLast = node;
    ++mCount;
    return node->mValue;
  }
  bool Remove(const K& key) {
    if (!mBuckets) return false;
    _dword h = Traits::Hash(key);
    // The node leaves both chains, bucket and insertion order, before it is deleted.
    for (Node** slot = &mBuckets[h % mDivisor]; *slot; slot = &(*slot)->mBucketNext) {
      Node* n = *slot;
      if (n->mHash == h && Traits::Equal(n->mKey, key)) {
        *slot = n->mBucketNext;
        if (n->mOrderPrev) n->mOrderPrev->mOrderNext = n->mOrderNext; else mFirst = n->mOrderNext;
        if (n->mOrderNext) n->mOrderNext->mOrderPrev = n->mOrderPrev; else mLast = n->mOrderPrev;
        delete n;
        --mCount;
        return true;
      }
    }
    return false;
  }
  void Clear() {
    // The next pointer is read before the node holding it is deleted.
    for (Node* n = mFirst; n;) { Node* next = n->mOrderNext; delete n; n = next; }
    delete[] mBuckets;
    mBuckets = _null;
    mFirst = mLast = _null;
    mCount = 0;
  }

 private:
  Node* FindNode(const K& key) const {
    if (!mBuckets) return _null;
    _dword h = Traits::Hash(key);
    // Ascending order ends the search early: in a bucket with hashes 5, 402 and 799, looking for
    // 402 stops at 799.
    for (Node* n = mBuckets[h % mDivisor]; n && n->mHash <= h; n = n->mBucketNext)
      if (n->mHash == h && Traits::Equal(n->mKey, key)) return n;
    return _null;
  }
  _dword mDivisor;
  Node** mBuckets = _null;
  Node* mFirst = _null;
  Node* mLast = _null;
  _dword mCount = 0;
};

// ---- ring-buffer queue: capacity + 1 slots ---------------------------------
template <typename T>
class Queue {
 public:
  // Grow makes the first slots. mCount is still 0, so its loop never takes a remainder by the zero
  // mSlotCount.
  explicit Queue(_dword capacity = 16, _dword step = 16) : mStep(step ? step : 16) { Grow(capacity); }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  ~Queue() { delete[] mSlots; }
  _dword Count() const { return mCount; }
  _dword Capacity() const { return mSlotCount - 1; }
  bool IsIndexValid(_dword index) const { return mCount > 0 && index < mSlotCount; }
  void Enqueue(T value) {
    // One slot stays free. With the defaults there are 17 slots, and the 17th item makes Grow
    // allocate 33.
    if (mCount == mSlotCount - 1) Grow(mSlotCount - 1 + mStep);
    mSlots[mBack] = std::move(value);
    mBack = (mBack + 1) % mSlotCount;
    ++mCount;
  }
  T& Front() { ZASSERT(IsIndexValid( mFront )); return mSlots[mFront]; }
  bool Dequeue(T* out = _null) {
    if (!ZASSERT(IsIndexValid( mFront ))) return false;
    if (out) *out = std::move(mSlots[mFront]);
    // Releases what the element held now instead of when the slot is next used.
    mSlots[mFront] = T();
    mFront = (mFront + 1) % mSlotCount;
    --mCount;
    return true;
  }
  void Clear() { while (mCount) Dequeue(); mFront = mBack = 0; }

 private:
  void Grow(_dword capacity) {
    T* slots = new T[capacity + 1];
    // Unrolls the ring so that the oldest item lands in slot 0. With 17 slots and mFront at 15,
    // the third item is read from (15 + 2) % 17 = 0.
    for (_dword i = 0; i < mCount; ++i) slots[i] = std::move(mSlots[(mFront + i) % mSlotCount]);
    delete[] mSlots;
    mSlots = slots;
    mSlotCount = capacity + 1;
    mFront = 0;
    mBack = mCount;
  }
  T* mSlots = _null;
  _dword mSlotCount = 0;
  _dword mFront = 0;
  _dword mBack = 0;
  _dword mCount = 0;
  _dword mStep;
};

// ---- stack -----------------------------------------------------------------
template <typename T>
class Stack {
 public:
  _dword Length() const { return mItems.Length(); }
  void Push(T value) { mItems.Append(std::move(value)); }
  T& Top() {
    ZASSERT_AS(Length() > 0, u"mLength > 0");
    return mItems[mItems.Length() - 1];
  }
  T Pop() {
    // Popping an empty stack is reported and gives a default value.
    if (!ZASSERT_AS(Length() > 0, u"mLength > 0")) return T();
    T value = std::move(mItems[mItems.Length() - 1]);
    mItems.RemoveAt(mItems.Length() - 1);
    return value;
  }
  T& operator[](_dword index) { return mItems[index]; }
  void Clear() { mItems.Clear(); }

 private:
  Array<T> mItems;
};

// ---- sorted array: 0 ascending, 1 descending, 2 unsorted (append only) ----
template <typename T, typename Less = std::less<T>>
class SortedArray {
 public:
  enum Order { kAscending = 0, kDescending = 1, kUnsorted = 2 };
  explicit SortedArray(Order order = kAscending) : mOrder(order) {}
  _dword Length() const { return mItems.Length(); }
  const T& operator[](_dword index) const { return mItems[index]; }
  // A change made through this must keep the element's place in the order, because Insert relies
  // on it.
  T& operator[](_dword index) { return mItems[index]; }
  const T* begin() const { return mItems.begin(); }
  const T* end() const { return mItems.end(); }
  // Equal elements go after the ones already there. Returns the index.
  _dword Insert(T value) {
    _dword lo = 0, hi = mItems.Length();
    if (mOrder == kUnsorted) lo = hi;
    // Binary search for the first element that value must precede. Inserting 3 into ascending 1,
    // 3, 3, 5: mid 2 is not greater, so lo becomes 3; mid 3 holds 5, so hi becomes 3 and the new
    // element follows both equals.
    while (lo < hi) {
      _dword mid = (lo + hi) / 2;
      // Descending order swaps the arguments instead of negating the result, so equal elements
      // still count as not before.
      bool before = mOrder == kAscending ? Less()(value, mItems[mid]) : Less()(mItems[mid], value);
      if (before) hi = mid; else lo = mid + 1;
    }
    mItems.InsertMove(lo, std::move(value));
    return lo;
  }
  void RemoveAt(_dword index) { mItems.RemoveAt(index); }
  void Clear() { mItems.Clear(); }

 private:
  Array<T> mItems;
  Order mOrder;
};

}  // namespace Zarvo
