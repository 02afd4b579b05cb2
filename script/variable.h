// Variable: the named, typed value tree that carries every value crossing
// between native code and scripts. Copying copies the whole tree.
#pragma once

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

class ScriptObject;

class Variable {
 public:
  // Kinds. An array is kArray | element kind.
  enum Kind : _dword {
    kUndefined = 0,  // reading from Lua: the Lua value decides
    kNil = 1,
    kBoolean = 2,
    kChar = 3,  // 16-bit character
    kInt8 = 4,
    kInt16 = 5,
    kInt32 = 6,
    kInt64 = 7,
    kUInt8 = 8,
    kUInt16 = 9,
    kUInt32 = 10,
    kUInt64 = 11,
    kFloat = 12,
    kDouble = 13,
    kBytes = 14,     // byte string, may hold zeros
    kString = 15,    // wide string
    kObject = 16,    // ScriptObject pointer
    kFunction = 17,  // registry reference or object slot key
    kMap = 128,
    kArray = 256,
  };

  Variable() = default;
  explicit Variable(bool value) { SetBoolean(value); }
  explicit Variable(int value) { SetInteger(kInt32, value); }
  explicit Variable(unsigned value) { SetInteger(kUInt32, value); }
  explicit Variable(_large value) { SetInteger(kInt64, value); }
  explicit Variable(_qword value) { SetInteger(kUInt64, _large(value)); }
  explicit Variable(double value) { SetNumber(kDouble, value); }
  explicit Variable(const _char* text) { SetString(text); }
  explicit Variable(const WString& text) { SetString(text); }
  Variable(const Variable& other);
  Variable(Variable&& other) noexcept;
  Variable& operator=(const Variable& other);
  Variable& operator=(Variable&& other) noexcept;
  ~Variable();

  // An empty value of the given kind, typically a target that fixes the kind
  // a Lua value is converted to.
  static Variable OfKind(_dword kind);
  static Variable Bytes(const void* bytes, _dword length);
  static Variable Object(ScriptObject* object);
  static Variable Function(int reference);
  static Variable NewMap() { return OfKind(kMap); }
  static Variable NewArray(_dword elementKind = kUndefined) { return OfKind(kArray | elementKind); }
  // The shared empty value (kind 0) that failing operations return.
  static const Variable& Empty();

  _dword Kind() const { return mKind; }
  bool IsArray() const { return (mKind & kArray) != 0; }
  bool IsMap() const { return mKind == kMap; }
  bool IsContainer() const { return IsArray() || IsMap(); }
  _dword ElementKind() const { return IsArray() ? (mKind & 0xFF) : kUndefined; }
  bool IsInteger() const { return mKind >= kChar && mKind <= kUInt64; }
  bool IsNumber() const { return mKind >= kChar && mKind <= kDouble; }

  const WString& Name() const { return mName; }
  void SetName(const _char* name) { mName = name; }
  bool HasNumericKey() const { return mHasNumericKey; }
  double NumericKey() const { return mNumericKey; }
  void SetNumericKey(double key) { mNumericKey = key; mHasNumericKey = true; }

  // Setting a value replaces the kind and drops children.
  void Clear();  // kind 0, no payload, no children (the name stays)
  void SetKind(_dword kind);  // empty payload of that kind
  void SetNil() { SetKind(kNil); }
  void SetBoolean(bool value);
  // Stores value in an integer kind (kChar..kUInt64), keeping its low bits.
  void SetInteger(_dword kind, _large value);
  void SetNumber(_dword kind, double value);  // kFloat or kDouble
  void SetBytes(const void* bytes, _dword length);
  void SetString(const _char* text);
  void SetString(const _char* text, _dword length);
  void SetObject(ScriptObject* object);
  void SetFunction(int reference);

  // Reading converts between the scalar kinds; other kinds read as 0 / "".
  bool AsBoolean() const;
  _large AsInteger() const;  // signed kinds sign-extend, unsigned zero-extend
  _qword AsUnsigned() const { return _qword(AsInteger()); }
  double AsNumber() const;
  const _char* AsString() const { return mKind == kString ? mText.Str() : u""; }
  const WString& Text() const { return mText; }
  const _byte* BytesData() const { return mBytes; }
  _dword BytesLength() const { return mKind == kBytes ? mBytesLength : 0; }
  ScriptObject* AsObject() const { return mKind == kObject ? mPayload.object : _null; }
  int AsFunction() const { return mKind == kFunction ? mPayload.reference : 0; }

  // Children of maps and arrays.
  _dword ChildCount() const { return mChildren.Length(); }
  const Variable& Child(_dword index) const { return mChildren[index]; }
  Variable& Child(_dword index) { return mChildren[index]; }
  const Variable* FindChild(const _char* name) const;
  // Appends a child; array children are renamed "[index]".
  Variable& AddChild(Variable child);
  Variable& AddChild(const _char* name, Variable child);

  bool operator==(const Variable& other) const;
  bool operator!=(const Variable& other) const { return !(*this == other); }

 private:
  void FreeBytes();
  void CopyFrom(const Variable& other);

  WString mName;
  _dword mKind = kUndefined;
  union Payload {
    bool boolean;
    _large integer;
    double number;
    ScriptObject* object;
    int reference;
  } mPayload = {};
  bool mHasNumericKey = false;
  double mNumericKey = 0;
  _byte* mBytes = _null;  // kBytes: owned copy
  _dword mBytesLength = 0;
  WString mText;  // kString
  Array<Variable> mChildren;
};

}  // namespace Zarvo
