// Conversions between Variable and Lua values, and the text form of a Lua value.
#include <cmath>
#include <cstring>

#include "core/format.h"
#include "core/strings.h"
#include "script/lua_internal.h"

namespace Zarvo {

namespace {

// Tables nested deeper than this (or cyclic ones) are read no further.
const int kMaxReadDepth = 64;

// UTF-8 bytes up to the first zero.
size_t TextLength(const char* bytes, size_t length) {
  // An embedded zero cuts the text: for the five bytes a, b, 0, c, d the result is 2. With no zero
  // in range the full length stands.
  const void* zero = std::memchr(bytes, 0, length);
  return zero ? size_t(static_cast<const char*>(zero) - bytes) : length;
}

}  // namespace

// ---- text form ----------------------------------------------------------------

// The text form of any value but a string.
static WString OtherTextForm(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return WString(u"nil");
    case LUA_TBOOLEAN:
      return WString(lua_toboolean(L, index) ? u"true" : u"false");
    case LUA_TNUMBER: {
      // lua_tolstring turns a number into a string in its own stack slot, so a copy is converted.
      // ReadVariable passes table keys through here during lua_next, which would lose its place if
      // the key changed type.
      lua_pushvalue(L, index);
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      // Converted before the pop, because the bytes belong to the Lua string on the stack.
      WString result = FromUtf8(text, _dword(length));
      lua_pop(L, 1);
      return result;
    }
    case LUA_TTABLE: {
      // From here on the stack grows, so index must already be absolute; TextForm sees to that.
      if (lua_getmetatable(L, index)) {
        lua_getfield(L, -1, "__tostring");
        lua_remove(L, -2);
        if (lua_isfunction(L, -1)) {
          lua_pushvalue(L, index);
          // The call replaces function and argument with one value, either the result or the
          // error. A failed call or a non-string result therefore falls through to the same single
          // pop as a __tostring that is no function, and the address form is used.
          if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            WString result = FromUtf8(text, _dword(TextLength(text, length)));
            lua_pop(L, 1);
            return result;
          }
        }
        lua_pop(L, 1);
      }
      return Format(u"table: 0x%p", lua_topointer(L, index));
    }
    case LUA_TFUNCTION:
      return Format(u"function: 0x%p", lua_topointer(L, index));
    // Userdata and threads give an empty text.
    default:
      return WString();
  }
}

// The caller supplies a buffer of kPoolChars units. The result is either that buffer or a block
// from Alloc, which the caller must Free when it differs from the buffer, as TextFormString does.
// If allocation fails, the buffer comes back holding an empty text.
_char* LuaScriptManager::TextForm(lua_State* L, int index, _char* buffer) {
  index = Absolute(L, index);
  if (lua_type(L, index) == LUA_TSTRING) {
    size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    length = TextLength(bytes, length);
    // Short texts are converted once, into the buffer.
    bool truncated = false;
    FromUtf8(bytes, _dword(length), buffer, kPoolChars, &truncated);
    if (!truncated) return buffer;
    // Too long for the buffer: this pass measures the text, and the next one converts it into a
    // block with one more unit for the terminator.
    _dword units = FromUtf8(bytes, _dword(length), _null, 0);
    _char* target = static_cast<_char*>(Alloc((units + 1) * sizeof(_char)));
    if (!target) {
      buffer[0] = 0;
      return buffer;
    }
    FromUtf8(bytes, _dword(length), target, units + 1);
    return target;
  }
  WString text = OtherTextForm(L, index);
  _dword units = text.Length();
  // The comparison is strict because the terminator needs a place too: kPoolChars - 1 units still
  // fit the buffer, kPoolChars units go to the heap.
  _char* target = units < kPoolChars ? buffer : static_cast<_char*>(Alloc((units + 1) * sizeof(_char)));
  if (!target) {
    buffer[0] = 0;
    return buffer;
  }
  std::memcpy(target, text.Str(), (units + 1) * sizeof(_char));
  return target;
}

static WString TextFormString(LuaScriptManager* m, lua_State* L, int index) {
  _char buffer[LuaScriptManager::kPoolChars];
  _char* text = m->TextForm(L, index, buffer);
  WString result(text);
  if (text != buffer) Free(text);
  return result;
}

// ---- native to Lua -----------------------------------------------------------

void LuaScriptManager::PushVariable(lua_State* L, const Variable& value, ScriptObject* returningFrom, int depth) {
  if (!lua_checkstack(L, 4)) return;  // cannot happen short of memory; the caller's count stays right below
  _dword kind = value.Kind();
  if (value.IsArray()) {
    lua_createtable(L, int(value.ChildCount()), 0);
    // Child 0 goes to Lua index 1. A child pushed as nil leaves a hole.
    for (_dword i = 0; i < value.ChildCount(); ++i) {
      PushVariable(L, value.Child(i), returningFrom, depth + 1);
      lua_rawseti(L, -2, int(i + 1));
    }
    return;
  }
  switch (kind) {
    case Variable::kMap: {
      lua_createtable(L, 0, int(value.ChildCount()));
      for (_dword i = 0; i < value.ChildCount(); ++i) {
        const Variable& child = value.Child(i);
        // ReadVariable stores a number key both as a name and as a number. Preferring the number
        // lets a table such as {[5] = "a"} come back with key 5 rather than "5".
        if (child.HasNumericKey()) {
          lua_pushnumber(L, child.NumericKey());
        } else {
          char name[1024];
          _dword n = ToUtf8(child.Name(), child.Name().Length(), name, sizeof name);
          lua_pushlstring(L, name, n);
        }
        PushVariable(L, child, returningFrom, depth + 1);
        lua_rawset(L, -3);
      }
      return;
    }
    case Variable::kBoolean:
      lua_pushboolean(L, value.AsBoolean());
      return;
    case Variable::kChar:
    case Variable::kUInt16:
      // The cast makes the value unsigned, so a stored -1 arrives as 65535.
      lua_pushinteger(L, lua_Integer(_word(value.AsInteger())));
      return;
    case Variable::kInt8:
    case Variable::kInt16:
    case Variable::kInt32:
    case Variable::kUInt8:
      lua_pushinteger(L, lua_Integer(value.AsInteger()));
      return;
    case Variable::kInt64:
    case Variable::kUInt32:
    case Variable::kUInt64:
      // The low 32 bits arrive as a signed number: 3000000000 becomes -1294967296, and 4294967296
      // becomes 0.
      lua_pushinteger(L, lua_Integer(PushedLow32(_qword(value.AsInteger()))));
      return;
    case Variable::kFloat:
    case Variable::kDouble:
      lua_pushnumber(L, value.AsNumber());
      return;
    case Variable::kBytes:
      lua_pushlstring(L, reinterpret_cast<const char*>(value.BytesData()), value.BytesLength());
      return;
    case Variable::kString: {
      std::string text = ToUtf8(value.Text(), value.Text().Length());
      lua_pushlstring(L, text.data(), text.size());
      return;
    }
    case Variable::kObject:
      PushObject(L, value.AsObject());
      return;
    case Variable::kFunction: {
      int reference = value.AsFunction();
      lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
      // A number with no registry entry is tried as a slot key in the table of the returning
      // object. A failed lookup pushes nil, so one value is on the stack either way.
      if (lua_isnil(L, -1) && returningFrom && reference != 0) {
        lua_pop(L, 1);
        if (!PushObjectSlot(L, returningFrom, _dword(reference))) lua_pushnil(L);
      }
      return;
    }
    default:
      lua_pushnil(L);
      return;
  }
}

// ---- Lua to native -------------------------------------------------------------

void LuaScriptManager::ReadVariable(lua_State* L, int index, Variable& value, int depth) {
  // Index 0 stands for a missing argument and is no valid stack index, so it must not reach the
  // Lua API.
  bool absent = index == 0;
  if (!absent) index = Absolute(L, index);
  int type = absent ? LUA_TNONE : lua_type(L, index);
  _dword kind = value.Kind();
  // A kind set beforehand asks for conversion to that kind; otherwise the type of the Lua value
  // decides below. The test depends on the order of the kind constants.
  if (kind >= Variable::kBoolean && kind <= Variable::kObject) {
    switch (kind) {
      case Variable::kBoolean:
        value.SetBoolean(!absent && lua_toboolean(L, index));
        return;
      case Variable::kChar:
      case Variable::kInt8:
      case Variable::kInt16:
      case Variable::kInt32:
      case Variable::kUInt8:
      case Variable::kUInt16:
      case Variable::kUInt32:
        // lua_tonumber yields 0 for anything but a number or numeric string, so nil reads as 0 and
        // "12" as 12.
        value.SetInteger(kind, _large(absent ? 0 : NumberToBits32(lua_tonumber(L, index))));
        return;
      case Variable::kInt64:
        value.SetInteger(kind, absent ? 0 : NumberToInt64(lua_tonumber(L, index)));
        return;
      case Variable::kUInt64:
        value.SetInteger(kind, absent ? 0 : _large(NumberToUInt64(lua_tonumber(L, index))));
        return;
      case Variable::kFloat:
      case Variable::kDouble:
        value.SetNumber(kind, absent ? 0 : lua_tonumber(L, index));
        return;
      case Variable::kBytes: {
        if (type != LUA_TSTRING && type != LUA_TNUMBER) {
          value.SetBytes(_null, 0);
          return;
        }
        lua_pushvalue(L, index);  // a copy: converting a number must not change the original
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        value.SetBytes(bytes, _dword(length));
        lua_pop(L, 1);
        return;
      }
      case Variable::kString:
        // A missing argument gives an empty text, whereas an explicit nil goes through TextForm
        // and gives "nil".
        if (absent) value.SetString(u"");
        else value.SetString(TextFormString(this, L, index));
        return;
      case Variable::kObject:
        value.SetObject(absent ? _null : ObjectAt(L, index));
        return;
    }
  }
  switch (type) {
    case LUA_TNONE:
    case LUA_TNIL:
      value.Clear();
      return;
    case LUA_TBOOLEAN:
      value.SetBoolean(lua_toboolean(L, index) != 0);
      return;
    case LUA_TLIGHTUSERDATA: {
      // Only the pointer of a bound object is taken: any other light userdata
      // would be a wild pointer for native code.
      void* pointer = lua_touserdata(L, index);
      ScriptObject* object = _null;
      // With no current object the LUA_NOREF lookup yields nil, and the result is a null object.
      // The pointer serves as a table key and is not dereferenced.
      lua_rawgeti(L, LUA_REGISTRYINDEX, mCurrent ? mCurrent->mObjectsRef : LUA_NOREF);
      if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, pointer);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) object = static_cast<ScriptObject*>(pointer);
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
      value.SetObject(object);
      return;
    }
    case LUA_TNUMBER:
      value.SetNumber(Variable::kDouble, lua_tonumber(L, index));
      return;
    case LUA_TSTRING: {
      size_t length = 0;
      const char* bytes = lua_tolstring(L, index, &length);
      value.SetString(FromUtf8(bytes, _dword(TextLength(bytes, length))));
      return;
    }
    case LUA_TTABLE: {
      // Must come before the table walk, or a bound object would be copied as a map.
      if (ScriptObject* object = ObjectAt(L, index)) {
        value.SetObject(object);
        return;
      }
      // For a table that contains itself, depths 0 to 63 are read and the value at depth 64 is
      // cleared.
      if (depth >= kMaxReadDepth || !lua_checkstack(L, 6)) {
        value.Clear();
        return;
      }
      size_t length = lua_objlen(L, index);
      size_t keys = 0;
      lua_pushnil(L);
      while (lua_next(L, index)) {
        ++keys;
        lua_pop(L, 1);
      }
      // {10, 20, 30} has length 3 and 3 keys, so it becomes an array. {10, 20, x = 1} has length 2
      // but 3 keys and becomes a map, as does an empty table.
      if (length > 0 && keys == length) {
        value.SetKind(Variable::kArray);
        for (size_t i = 1; i <= length; ++i) {
          lua_rawgeti(L, index, int(i));
          Variable child;
          ReadVariable(L, lua_gettop(L), child, depth + 1);
          value.AddChild(std::move(child));
          lua_pop(L, 1);
        }
        return;
      }
      value.SetKind(Variable::kMap);
      lua_pushnil(L);
      while (lua_next(L, index)) {
        Variable child;
        child.SetName(TextFormString(this, L, -2));  // from a copy: the key stays as it is
        if (lua_type(L, -2) == LUA_TNUMBER) child.SetNumericKey(lua_tonumber(L, -2));
        ReadVariable(L, lua_gettop(L), child, depth + 1);
        value.AddChild(std::move(child));
        // Drops the value and leaves the key on top, where lua_next expects it. This relies on
        // ReadVariable leaving the stack as it found it.
        lua_pop(L, 1);
      }
      return;
    }
    case LUA_TFUNCTION:
      // luaL_ref pops what it stores, hence the copy. Each read makes a new reference, which keeps
      // the function alive until it is released.
      lua_pushvalue(L, index);
      value.SetFunction(luaL_ref(L, LUA_REGISTRYINDEX));
      return;
    case LUA_TUSERDATA: {
      bool bytes = false;
      if (lua_getmetatable(L, index)) {
        // Userdata counts as bytes when it shares the metatable of strings; a string is pushed
        // just to reach that metatable. At the comparison the stack holds the userdata's
        // metatable, the string and the string metatable, hence three pops, or two when strings
        // have none.
        lua_pushstring(L, "");
        if (lua_getmetatable(L, -1)) {
          bytes = lua_rawequal(L, -1, -3) != 0;
          lua_pop(L, 3);
        } else {
          lua_pop(L, 2);
        }
      }
      if (bytes) value.SetBytes(lua_touserdata(L, index), _dword(lua_objlen(L, index)));
      else value.Clear();
      return;
    }
    default:
      value.Clear();
      return;
  }
}

}  // namespace Zarvo
