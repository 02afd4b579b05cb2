/*
 * Expands printf-style formats into _char text from an array of tagged arguments instead of C
 * varargs. The main FormatArgs walks the format once, gathers a conversion's flags, width,
 * precision and size in a Spec, and hands it with the next argument to PutWide, PutNumber or
 * PutPointer. These write through one Output, which drops what does not fit. Numbers go through
 * snprintf with a narrow format rebuilt from the Spec; the argument's tag is checked too, so a
 * letter that does not match its argument still gives defined text. A missing argument reads as
 * integer 0.
 */
#include "format.h"

#include <cstdio>
#include <cstring>

#include "strings.h"

namespace Zarvo {

namespace {

// mPos never passes mLimit, which leaves a place for the terminator. With a buffer of 4, mLimit is
// 3: "hello" becomes "hel" and the length reported is 3, not the 5 that snprintf would give.
struct Output {
  _char* mBuffer;
  _dword mLimit;  // characters that fit before the terminator
  _dword mPos = 0;
  void Put(_char c) {
    if (mPos < mLimit) mBuffer[mPos++] = c;
  }
  void PutNarrow(const char* s) {
    for (; *s; ++s) Put(_char(_byte(*s)));
  }
  void Pad(int count, _char c) {
    for (int i = 0; i < count; ++i) Put(c);
  }
};

// -1 means not given, which differs from 0: "%.0s" prints nothing, "%s" the whole text.
struct Spec {
  char mFlags[8] = {0};
  int mWidth = -1;
  int mPrecision = -1;
  bool mLong = false;      // 'l' (wide strings)
  bool mLongLong = false;  // 'll', 'I64', 'j', 'z' on 64-bit
  bool mShort = false;
  bool mLeft = false;
  char mConversion = 0;
};

// Precision cuts the text before width pads it: "%5.2s" with "abc" gives three spaces and "ab".
// StrLen runs first, so the text needs a terminator even when a precision is given.
void PutWide(Output& out, const Spec& spec, const _char* text) {
  if (!text) text = u"(null)";
  _dword length = _dword(StrLen(text));
  if (spec.mPrecision >= 0 && _dword(spec.mPrecision) < length) length = _dword(spec.mPrecision);
  int pad = spec.mWidth > int(length) ? spec.mWidth - int(length) : 0;
  if (!spec.mLeft) out.Pad(pad, u' ');
  for (_dword i = 0; i < length; ++i) out.Put(text[i]);
  if (spec.mLeft) out.Pad(pad, u' ');
}

void PutNumber(Output& out, const Spec& spec, const FormatArg& arg) {
  char fmt[32];
  char* f = fmt;
  *f++ = '%';
  for (const char* p = spec.mFlags; *p; ++p) *f++ = *p;
  // The caps bound both fmt and the padding that snprintf makes in text, whatever width the format
  // or a "*" argument asks for.
  if (spec.mWidth >= 0) f += std::snprintf(f, 8, "%d", spec.mWidth > 4096 ? 4096 : spec.mWidth);
  if (spec.mPrecision >= 0) f += std::snprintf(f, 8, ".%d", spec.mPrecision > 4096 ? 4096 : spec.mPrecision);
  char conv = spec.mConversion;
  char text[4200];
  switch (conv) {
    case 'd': case 'i': {
      long long v = arg.kind == FormatArg::kDouble ? (long long)arg.d : arg.i;
      // Without a 64-bit size the value is cut as a C int would be: 4294967295 prints as -1 with
      // "%d". A single "l" does not widen it, and "h" keeps 16 bits.
      if (!spec.mLongLong) v = spec.mShort ? (long long)(int16_t)v : (long long)(int32_t)v;
      std::strcpy(f, "lld");
      std::snprintf(text, sizeof text, fmt, v);
      break;
    }
    case 'u': case 'x': case 'X': case 'o': {
      // A double goes through the signed type first, as converting a negative one straight to
      // unsigned is undefined: -1.0 prints as 4294967295 with "%u".
      unsigned long long v = arg.kind == FormatArg::kDouble ? (unsigned long long)(long long)arg.d : arg.u;
      if (!spec.mLongLong) v = spec.mShort ? (unsigned long long)(uint16_t)v : (unsigned long long)(uint32_t)v;
      f[0] = 'l'; f[1] = 'l'; f[2] = conv; f[3] = 0;
      std::snprintf(text, sizeof text, fmt, v);
      break;
    }
    default: {  // f F e E g G
      double v = arg.kind == FormatArg::kDouble ? arg.d
                 : arg.kind == FormatArg::kInt  ? double(arg.i)
                                                : double(arg.u);
      f[0] = conv; f[1] = 0;
      std::snprintf(text, sizeof text, fmt, v);
      break;
    }
  }
  out.PutNarrow(text);
}

void PutPointer(Output& out, const Spec& spec, const void* p) {
  char text[32];
  if (sizeof(void*) == 4)
    std::snprintf(text, sizeof text, "%08llX", (unsigned long long)(uintptr_t)p);
  else
    std::snprintf(text, sizeof text, "%016llX", (unsigned long long)(uintptr_t)p);
  int pad = spec.mWidth > int(std::strlen(text)) ? spec.mWidth - int(std::strlen(text)) : 0;
  if (!spec.mLeft) out.Pad(pad, u' ');
  out.PutNarrow(text);
  if (spec.mLeft) out.Pad(pad, u' ');
}

}  // namespace

_dword FormatArgs(_char* buffer, _dword length, const _char* format, const FormatArg* args, _dword count) {
  if (!ZASSERT(buffer != _null && length != 0 && format != _null)) {
    if (buffer && length) buffer[0] = 0;
    return 0;
  }
  Output out{buffer, length - 1};
  _dword next = 0;
  const FormatArg none(0);
  for (const _char* p = format; *p; ++p) {
    if (*p != u'%') {
      out.Put(*p);
      continue;
    }
    const _char* start = p++;
    if (*p == u'%') {
      out.Put(u'%');
      continue;
    }
    Spec spec;
    int nf = 0;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (*p == u'-') spec.mLeft = true;
      // Flags beyond six are dropped so that mFlags keeps its terminating zero; mLeft is set all
      // the same.
      if (nf < 6) spec.mFlags[nf++] = char(*p);
      ++p;
    }
    if (*p == u'*') {
      const FormatArg& a = next < count ? args[next++] : none;
      spec.mWidth = int(a.i);
      // As in C, a negative "*" width means left alignment: -8 acts like "%-8".
      if (spec.mWidth < 0) { spec.mLeft = true; spec.mWidth = -spec.mWidth; if (nf < 6) spec.mFlags[nf++] = '-'; }
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      spec.mWidth = 0;
      while (*p >= u'0' && *p <= u'9') spec.mWidth = spec.mWidth * 10 + (*p++ - u'0');
    }
    if (*p == u'.') {
      ++p;
      spec.mPrecision = 0;
      if (*p == u'*') {
        const FormatArg& a = next < count ? args[next++] : none;
        spec.mPrecision = a.i < 0 ? -1 : int(a.i);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') spec.mPrecision = spec.mPrecision * 10 + (*p++ - u'0');
      }
    }
    for (;;) {
      if (*p == u'l') {
        if (p[1] == u'l') { spec.mLongLong = true; ++p; } else spec.mLong = true;
        ++p;
      } else if (*p == u'h') {
        if (p[1] == u'h') ++p;
        spec.mShort = true;
        ++p;
      } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
        spec.mLongLong = true;
        p += 3;
      } else if (*p == u'z' || *p == u'j' || *p == u't') {
        spec.mLongLong = sizeof(size_t) == 8;
        ++p;
      } else if (*p == u'L' || *p == u'q') {
        spec.mLongLong = true;
        ++p;
      } else {
        break;
      }
    }
    if (!*p) {  // a lone "%" at the end: print it as given
      for (const _char* q = start; *q; ++q) out.Put(*q);
      break;
    }
    spec.mConversion = char(*p);
    const FormatArg& arg = next < count ? args[next++] : none;
    switch (*p) {
      case u's': case u'S':
        // The tag picks the reading, so a number given to "%s" prints "(?)" and is not followed as
        // a pointer. The converted narrow text is a temporary that lives until PutWide returns; a
        // null one prints "(null)".
        if (arg.kind == FormatArg::kWide) PutWide(out, spec, arg.wide);
        else if (arg.kind == FormatArg::kNarrow) PutWide(out, spec, arg.narrow ? FromAnsi(arg.narrow, _dword(std::strlen(arg.narrow))).Str() : _null);
        else PutWide(out, spec, u"(?)");
        break;
      case u'c': {
        // Goes out as a one-character string so that width applies; code 0 makes it empty and
        // leaves only the padding.
        _char c[2] = {_char(arg.kind == FormatArg::kDouble ? 0 : arg.u), 0};
        PutWide(out, spec, c);
        break;
      }
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
        // Text and pointer arguments print their address here, cut to 32 bits unless the format
        // gives a 64-bit size.
        if (arg.kind == FormatArg::kWide || arg.kind == FormatArg::kNarrow || arg.kind == FormatArg::kPointer) {
          FormatArg asNumber((unsigned long long)(uintptr_t)arg.pointer);
          PutNumber(out, spec, asNumber);
        } else {
          PutNumber(out, spec, arg);
        }
        break;
      case u'p':
        PutPointer(out, spec, arg.kind == FormatArg::kDouble ? _null : arg.pointer);
        break;
      default:  // unknown conversion: copy it through
        for (const _char* q = start; q <= p; ++q) out.Put(*q);
        --next;
        break;
    }
  }
  buffer[out.mPos] = 0;
  return out.mPos;
}

// Formats on the stack first, so a result longer than kFormatBufferChars - 1 characters is cut
// there.
WString FormatArgs(const _char* format, const FormatArg* args, _dword count) {
  if (!ZASSERT(format != _null)) return WString();
  _char buffer[kFormatBufferChars];
  _dword n = FormatArgs(buffer, kFormatBufferChars, format, args, count);
  return WString(buffer, n);
}

}  // namespace Zarvo
