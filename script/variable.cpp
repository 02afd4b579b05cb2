/*
 * Implements a tagged value whose kind decides which storage counts: the payload union for
 * scalars, objects and function references, an owned heap buffer for bytes, a wide string for
 * text, and a child list for maps and arrays. The value setters go through SetKind, which empties
 * all of these before the new value is stored, so nothing of the former kind remains. The readers
 * here check the kind before they touch the payload. Name and numeric key lie outside this and
 * survive a change of kind.
 */
#include "script/variable.h"

#include <cstring>

#include "core/format.h"

namespace Zarvo {

Variable::Variable(const Variable& other) { CopyFrom(other); }

Variable::Variable(Variable&& other) noexcept
    : mName(std::move(other.mName)),
      mKind(other.mKind),
      mPayload(other.mPayload),
      mHasNumericKey(other.mHasNumericKey),
      mNumericKey(other.mNumericKey),
      mBytes(other.mBytes),
      mBytesLength(other.mBytesLength),
      mText(std::move(other.mText)),
      mChildren(std::move(other.mChildren)) {
  // The buffer now belongs to this object; a pointer left in other would be freed a second time by
  // its destructor.
  other.mBytes = _null;
  other.mBytesLength = 0;
  other.mKind = kUndefined;
}

Variable& Variable::operator=(const Variable& other) {
  if (this != &other) {
    // The copy is finished before anything here is released, so a value can be assigned from its
    // own subtree, as in v = v.Child(0).
    Variable copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variable& Variable::operator=(Variable&& other) noexcept {
  if (this != &other) {
    FreeBytes();
    mName = std::move(other.mName);
    mKind = other.mKind;
    mPayload = other.mPayload;
    mHasNumericKey = other.mHasNumericKey;
    mNumericKey = other.mNumericKey;
    mBytes = other.mBytes;
    mBytesLength = other.mBytesLength;
    mText = std::move(other.mText);
    mChildren = std::move(other.mChildren);
    other.mBytes = _null;
    other.mBytesLength = 0;
    other.mKind = kUndefined;
  }
  return *this;
}

Variable::~Variable() { FreeBytes(); }

void Variable::FreeBytes() {
  if (mBytes) Free(mBytes);
  mBytes = _null;
  mBytesLength = 0;
}

// Does not release a buffer already held, so it may run only on a fresh object, as in the copy
// constructor. Object pointers and function references are copied as they are, so both values then
// name the same one.
void Variable::CopyFrom(const Variable& other) {
  mName = other.mName;
  mKind = other.mKind;
  mPayload = other.mPayload;
  mHasNumericKey = other.mHasNumericKey;
  mNumericKey = other.mNumericKey;
  if (other.mBytes && other.mBytesLength) {
    mBytes = static_cast<_byte*>(Alloc(other.mBytesLength));
    // If the allocation fails, the copy keeps its kind with length 0 and reads as an empty byte
    // string.
    if (mBytes) {
      std::memcpy(mBytes, other.mBytes, other.mBytesLength);
      mBytesLength = other.mBytesLength;
    }
  }
  mText = other.mText;
  mChildren = other.mChildren;
}

Variable Variable::OfKind(_dword kind) {
  Variable v;
  v.SetKind(kind);
  return v;
}

Variable Variable::Bytes(const void* bytes, _dword length) {
  Variable v;
  v.SetBytes(bytes, length);
  return v;
}

Variable Variable::Object(ScriptObject* object) {
  Variable v;
  v.SetObject(object);
  return v;
}

Variable Variable::Function(int reference) {
  Variable v;
  v.SetFunction(reference);
  return v;
}

const Variable& Variable::Empty() {
  static const Variable empty;
  return empty;
}

void Variable::Clear() { SetKind(kUndefined); }

void Variable::SetKind(_dword kind) {
  FreeBytes();
  mText.Clear();
  mChildren.Clear();
  mPayload = Payload();
  mKind = kind;
}

void Variable::SetBoolean(bool value) {
  SetKind(kBoolean);
  mPayload.boolean = value;
}

void Variable::SetInteger(_dword kind, _large value) {
  SetKind(kind);
  // Cuts the value to the width of its kind and extends it back to 64 bits, so AsInteger can
  // return the payload unchanged: 200 stored as kInt8 becomes -56, and -1 stored as kUInt16
  // becomes 65535.
  switch (kind) {
    case kChar: case kUInt16: value = _large(_word(value)); break;
    case kInt8: value = _large(int8_t(_byte(value))); break;
    case kInt16: value = _large(int16_t(_word(value))); break;
    case kInt32: value = _large(int32_t(_dword(value))); break;
    case kUInt8: value = _large(_byte(value)); break;
    case kUInt32: value = _large(_dword(value)); break;
    case kInt64: case kUInt64: break;
    default: ZASSERT(kind >= kChar && kind <= kUInt64); break;
  }
  mPayload.integer = value;
}

void Variable::SetNumber(_dword kind, double value) {
  SetKind(kind == kFloat ? kFloat : kDouble);
  mPayload.number = kind == kFloat ? double(float(value)) : value;
}

void Variable::SetBytes(const void* bytes, _dword length) {
  SetKind(kBytes);
  // The kind is already set, so null or zero-length input leaves an empty byte string, not an
  // undefined value.
  if (!bytes || !length) return;
  mBytes = static_cast<_byte*>(Alloc(length));
  if (!mBytes) return;
  std::memcpy(mBytes, bytes, length);
  mBytesLength = length;
}

void Variable::SetString(const _char* text) {
  SetKind(kString);
  mText = text;
}

void Variable::SetString(const _char* text, _dword length) {
  SetKind(kString);
  mText.Assign(text, length);
}

void Variable::SetObject(ScriptObject* object) {
  SetKind(kObject);
  mPayload.object = object;
}

void Variable::SetFunction(int reference) {
  SetKind(kFunction);
  mPayload.reference = reference;
}

bool Variable::AsBoolean() const {
  if (mKind == kBoolean) return mPayload.boolean;
  if (IsInteger()) return mPayload.integer != 0;
  if (mKind == kFloat || mKind == kDouble) return mPayload.number != 0;
  return false;
}

_large Variable::AsInteger() const {
  if (IsInteger()) return mPayload.integer;
  if (mKind == kBoolean) return mPayload.boolean ? 1 : 0;
  if (mKind == kFloat || mKind == kDouble) {
    double d = mPayload.number;
    if (!(d == d)) return 0;
    // As a double this literal rounds up to 2^63, the first value that does not fit, so the cast
    // below sees only numbers in range; there -2.9 gives -2.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return _large(d);
  }
  return 0;
}

double Variable::AsNumber() const {
  if (mKind == kFloat || mKind == kDouble) return mPayload.number;
  // The payload is signed, so without the cast back the largest kUInt64 would read as -1.
  if (mKind == kUInt64) return double(_qword(mPayload.integer));
  if (IsInteger()) return double(mPayload.integer);
  if (mKind == kBoolean) return mPayload.boolean ? 1 : 0;
  return 0;
}

const Variable* Variable::FindChild(const _char* name) const {
  for (const Variable& child : mChildren)
    if (child.mName == name) return &child;
  return _null;
}

Variable& Variable::AddChild(Variable child) {
  // The length is read before the append, so the first child is "[0]"; in an array this also
  // replaces a name given through the other overload.
  if (IsArray()) child.mName = Format(u"[%d]", mChildren.Length());
  mChildren.Append(std::move(child));
  return mChildren[mChildren.Length() - 1];
}

Variable& Variable::AddChild(const _char* name, Variable child) {
  child.mName = name;
  return AddChild(std::move(child));
}

bool Variable::operator==(const Variable& other) const {
  // Names and numeric keys count too, so a 5 named "a" differs from a 5 named "b".
  if (mKind != other.mKind || !(mName == other.mName) || mHasNumericKey != other.mHasNumericKey) return false;
  if (mHasNumericKey && mNumericKey != other.mNumericKey) return false;
  switch (mKind) {
    case kBoolean: if (mPayload.boolean != other.mPayload.boolean) return false; break;
    case kFloat: case kDouble: if (mPayload.number != other.mPayload.number) return false; break;
    case kObject: if (mPayload.object != other.mPayload.object) return false; break;
    case kFunction: if (mPayload.reference != other.mPayload.reference) return false; break;
    case kBytes:
      if (mBytesLength != other.mBytesLength) return false;
      if (mBytesLength && std::memcmp(mBytes, other.mBytes, mBytesLength) != 0) return false;
      break;
    case kString: if (!(mText == other.mText)) return false; break;
    default:
      if (IsInteger() && mPayload.integer != other.mPayload.integer) return false;
      break;
  }
  if (mChildren.Length() != other.mChildren.Length()) return false;
  for (_dword i = 0; i < mChildren.Length(); ++i)
    if (mChildren[i] != other.mChildren[i]) return false;
  return true;
}

}  // namespace Zarvo
