// Basic vocabulary shared by every module: fixed-size integers, the text unit,
// the raw allocator and the assertion macro.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t _byte;
typedef uint16_t _word;
typedef uint32_t _dword;
typedef uint64_t _qword;
typedef int32_t _long;
typedef int64_t _large;
typedef char16_t _char;  // UTF-16 code unit on every platform

constexpr std::nullptr_t _null = nullptr;
constexpr bool _true = true;
constexpr bool _false = false;

namespace Zarvo {

// Process heap. 0 bytes or more than 0x7FFFFFFE give null; a failing heap
// logs "[KL] Out of memory" and reports an assertion.
void* Alloc(size_t bytes);
void* Realloc(void* pointer, size_t bytes);
void Free(void* pointer);

// The assertion report goes to the error output; the program carries on.
void Assert(const _char* expression, const char* file, int line);

// Build date as the compiler gives it, e.g. "Jun 13 2015".
const _char* BuildDate();

}  // namespace Zarvo

#define ZARVO_WIDEN2(x) u##x
#define ZARVO_WIDEN(x) ZARVO_WIDEN2(x)

// Evaluates to the condition; reports and continues when it is false.
#define ZASSERT(expr) \
  ((expr) ? true : (::Zarvo::Assert(ZARVO_WIDEN(#expr), __FILE__, __LINE__), false))
// The same with the reported expression text given explicitly.
#define ZASSERT_AS(expr, text) \
  ((expr) ? true : (::Zarvo::Assert(text, __FILE__, __LINE__), false))
