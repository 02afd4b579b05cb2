// The decisions of game loading.
#include "loader_rules.h"

#include <cstring>
#include <string>

#include "core/digest.h"
#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"

namespace Zarvo {

namespace {

const _char* const kBlanks = u" \t";

// The comparison is case-sensitive and drops any piece that begins this way, "https:" included.
bool IsHostPiece(const WString& piece) { return !piece.Empty() && !piece.StartsWith(u"http"); }

// The lowest byte comes first whatever the machine: 01 02 00 00 gives 0x0201, or 513. Each byte is
// widened before its shift, so a top byte of 0x80 or more does not reach a sign bit.
_dword ReadWord(const _byte* p) { return _dword(p[0]) | _dword(p[1]) << 8 | _dword(p[2]) << 16 | _dword(p[3]) << 24; }

// Every piece between the separators, empty ones too ("" is one empty piece).
Array<WString> SplitAll(const _char* text, _char separator) {
  Array<WString> pieces;
  WString piece;
  for (const _char* p = text; p && *p; ++p) {
    if (*p == separator) {
      pieces.Append(piece);
      piece.Clear();
    } else {
      piece += *p;
    }
  }
  pieces.Append(piece);
  return pieces;
}

// The UTF-8 form cut to at most limit bytes.
std::string Utf8Cut(const _char* text, _dword limit) {
  std::string bytes = ToUtf8(text ? text : u"");
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

// The reverse of ReadWord, lowest byte first.
void PutWord(_byte* p, _dword value) {
  for (int i = 0; i < 4; ++i) p[i] = _byte(value >> (8 * i));
}

}  // namespace

// ---- the cache folder ---------------------------------------------------------------

WString ChooseCacheFolder(const _char* profile, const _char* name, long long sizeMB, const DriveSpace& space) {
  // The comparison is strict, so a drive with exactly sizeMB free is passed over. The -1 of a
  // drive that cannot be asked never beats a size of zero or more.
  if (space.freeMB[0] > sizeMB) return Format(u"%ls\\zarvo\\%ls", profile, name);
  for (_dword i = 1; i < kCacheDrives; ++i) {
    if (space.freeMB[i] > sizeMB) {
      // Index 1 gives "d:" and index 23 gives "z:".
      _char drive[3] = {_char(u'c' + i), u':', 0};
      return Format(u"%ls\\zarvo\\%ls", drive, name);
    }
  }
  return Format(u"%ls\\zarvo\\%ls", profile, name);
}

WString MarkedFolder(const _char* text) {
  WString named(text ? text : u"");
  // Blanks and line ends go first, because a slash followed by a line end would otherwise not be
  // last and would survive the second trim.
  named.Trim(u" \t\r\n");
  named.TrimRight(u"\\/");
  return named;
}

WString AppFolderName(const _char* name) {
  WString text(name ? name : u"");
  // Ends one past the last separator, a drive colon included. In "c:\games\demo" the last
  // backslash is at 8, so cut is 9 and "demo" remains.
  _dword cut = 0;
  for (_dword i = 0; i < text.Length(); ++i)
    if (text[i] == u'\\' || text[i] == u'/' || text[i] == u':') cut = i + 1;
  return text.SubString(cut);
}

// ---- the loader download ----------------------------------------------------------------

WString UrlHost(const _char* url) {
  Array<WString> pieces = SplitAll(url, u'/');
  for (WString& piece : pieces) {
    piece.Trim(kBlanks);
    if (IsHostPiece(piece)) return piece;
  }
  return WString();
}

WString AttemptUrl(const _char* url, const _char* host, _dword hostIndex, const Array<WString>& hosts) {
  WString address(url);
  WString from(host ? host : u"");
  if (hostIndex >= 1 && hostIndex <= hosts.Length() && !hosts[hostIndex - 1].Empty() && !from.Empty())
    address = ReplaceAll(address, from, hosts[hostIndex - 1]);
  address += u"?pv=10004";
  return address;
}

// There is one more position than there are hosts, since 0 stands for the original address. Two
// hosts give 0, 1, 2, 0; with no hosts the index stays 0.
_dword NextHostIndex(_dword hostIndex, _dword hostCount) { return (hostIndex + 1) % (hostCount + 1); }

_dword LoaderDownloadLimit(long long sizeMB) {
  if (sizeMB <= 0) return 0;
  // A declared size of 1 gives 1048576 + 65536 = 1114112 bytes. Sizes of 4095 and up take the
  // largest value directly; 4094 is the last one computed, as 4292935680.
  const long long bytes = sizeMB * 1048576 + kLoaderSizeMargin;
  return sizeMB >= 4095 || bytes > 0xFFFFFFFFll ? 0xFFFFFFFFu : _dword(bytes);
}

bool AttemptStalled(float progress, _dword nowMs, _dword attemptStartMs) {
  // The unsigned difference stays right when the millisecond counter wraps: a start of 0xFFFFFF00
  // and a now of 0x1400 give 0x1500, or 5376 ms, which is a stall. Once any progress is reported,
  // this test no longer applies.
  return progress == 0.0f && _dword(nowMs - attemptStartMs) > kStallMs;
}

WString LockedLoaderName(const _char* path, _dword threadId) {
  // "d:\a\load.dll" on thread 0x1A2C becomes "d:\a\load-00001a2c.dll", so threads with different
  // ids use different files.
  return Format(u"%ls-%.8x.%ls", StripExtension(path), threadId, GetExtension(path));
}

bool DigestMatches(const Digest& digest, const _char* expected) {
  return DigestToText(digest).EqualsNoCase(expected ? expected : u"");
}

bool PageMayNameLoaderSource(const _char* url) {
  WString text(url ? url : u"");
  text.Trim(u" \t");
  return text.StartsWithNoCase(u"http://") || text.StartsWithNoCase(u"https://");
}

bool IsLocalSource(const _char* url) {
  WString text(url ? url : u"");
  return text.StartsWithNoCase(u"local:\\\\") || text.StartsWithNoCase(u"local://");
}

WString LocalSourcePath(const _char* url) {
  WString text(url ? url : u"");
  // Both accepted prefixes are eight characters long. The prefix itself is not checked here, so
  // ask IsLocalSource first.
  return text.Length() >= 8 ? text.SubString(8) : WString();
}

// ---- the block list -----------------------------------------------------------------

Digest DigestFromBytes(const _byte bytes[16]) {
  Digest digest;
  digest.mA = ReadWord(bytes);
  digest.mB = ReadWord(bytes + 4);
  digest.mC = ReadWord(bytes + 8);
  digest.mD = ReadWord(bytes + 12);
  return digest;
}

Array<BlockRecord> ParseBlockList(const _byte* bytes, _dword length) {
  Array<BlockRecord> records;
  _dword at = 0;
  // A record is 16 digest bytes, a four-byte count and that many two-byte characters, low byte
  // first. Each step checks what remains before moving at, so at never passes length and the
  // subtraction cannot wrap.
  while (bytes && length - at >= 16) {
    BlockRecord record;
    record.digest = DigestFromBytes(bytes + at);
    at += 16;
    // A digest with fewer than four bytes after it is still kept as a record without a message,
    // and those last bytes end the loop.
    if (length - at >= 4) {
      _dword count = ReadWord(bytes + at);
      at += 4;
      // Compared without multiplying, so a huge count cannot wrap.
      if (count <= (length - at) / 2) {
        WString text;
        for (_dword i = 0; i < count; ++i) text += _char(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
        record.message = text;
        // Set for a count of 0 as well, so such a record shows an empty text and not the default
        // one.
        record.hasMessage = true;
        at += 2 * count;
      }
    }
    records.Append(std::move(record));
  }
  return records;
}

bool BlockListVerdict(const _byte* bytes, _dword length, const Digest& loader, const _char* support,
                      WString& message) {
  if (length < 16) return false;
  bool listed = false;
  for (const BlockRecord& record : ParseBlockList(bytes, length)) {
    // The loop runs on after a match so that a later record for the same digest replaces the
    // message. When nothing matches, message keeps what the caller had in it.
    if (record.digest != loader) continue;
    listed = true;
    message = record.hasMessage ? record.message : Format(u"Illegle loader, contact %ls", support);
  }
  return listed;
}

// ---- the game parameters ----------------------------------------------------------------

GameParameter SplitGameParameter(const _char* name, const _char* value, Array<WString>* hosts) {
  GameParameter parameter;
  parameter.name = name ? name : u"";
  parameter.value = value ? value : u"";
  _dword equals = parameter.value.IndexOf(u'=');
  // The value's own name wins over the one passed in: "size=120" under any name becomes "size" and
  // "120". A second "=" stays in the value.
  if (equals != WString::npos) {
    parameter.name = parameter.value.Left(equals);
    parameter.value = parameter.value.SubString(equals + 1);
  }
  // Tested after the split, so a host list given as "cdnip=..." inside the value counts too. Empty
  // pieces keep their place in hosts, and AttemptUrl leaves the address unreplaced for them.
  if (hosts && parameter.name.Equals(u"cdnip")) {
    for (WString& piece : SplitAll(parameter.value, u'|')) {
      piece.Trim(kBlanks);
      hosts->Append(piece);
    }
  }
  return parameter;
}

ParameterScan ScanGameParameters(const Array<GameParameter>& pairs) {
  ParameterScan scan;
  scan.enough = pairs.Length() >= 2;
  // With fewer than two pairs nothing is read, so the digest and address stay empty and complete
  // stays false.
  if (!scan.enough) return scan;
  for (const GameParameter& pair : pairs) {
    if (pair.name.Equals(u"libmd5"))
      scan.digest = pair.value;
    else if (pair.name.Equals(u"liburl"))
      scan.url = pair.value;
    else if (pair.name.Equals(u"size"))
      scan.sizeMB = ParseInt(pair.value);
  }
  // The size is optional: without it LoaderDownloadLimit gets 0 and sets no limit of its own.
  scan.complete = !scan.digest.Empty() && !scan.url.Empty();
  return scan;
}

WaitAction TimeoutAction(_dword nowMs, _dword waitStartMs, _dword timeoutMs, bool pageIsFrameUrl) {
  // A wait of exactly timeoutMs still goes on. The difference is unsigned, so it also holds across
  // a wrap of the counter.
  if (waitStartMs == 0 || _dword(nowMs - waitStartMs) <= timeoutMs) return WaitAction::KeepWaiting;
  return pageIsFrameUrl ? WaitAction::StopWaiting : WaitAction::Reload;
}

bool StartsWithAny(const _char* text, const Array<WString>& prefixes) {
  WString value(text ? text : u"");
  // An empty prefix would match every text, so it is passed over.
  for (const WString& prefix : prefixes)
    if (!prefix.Empty() && value.StartsWith(prefix)) return true;
  return false;
}

WString WithPluginVersion(const _char* value) {
  WString text(value ? value : u"");
  // "|a|1|" becomes "a|1|pluginver|0x00010004"; a value of nothing but bars gives the mark alone,
  // without a leading bar.
  text.Trim(u"|");
  if (!text.Empty()) text += u"|";
  text += u"pluginver|0x00010004";
  return text;
}

// ---- trust -----------------------------------------------------------------------------------

WString TrustErrorText(TrustVerdict verdict, const _char* support) {
  switch (verdict) {
    case TrustVerdict::Trusted:
      return WString();
    case TrustVerdict::Unsigned:
      return Format(u"Invalid loader, contact %ls", support);
    default:
      break;
  }
  return Format(u"Invalid signature of loader, contact %ls", support);
}

// ---- the platform helper's message -------------------------------------------------------

_dword BuildPlatformMessage(_long first, _long second, const _char* text1, const _char* text2,
                            std::vector<_byte>& message) {
  std::string one = Utf8Cut(text1, kPlatformFirstTextMax), two = Utf8Cut(text2, kPlatformSecondTextMax);
  _dword p = _dword(one.size()), q = _dword(two.size());
  // At the limits the record takes 20 + 63 + 2047 = 2130 bytes and the send size is 2 x 2122 + 8 =
  // 4252, both far below the buffer's 65540.
  static_assert(20 + kPlatformFirstTextMax + kPlatformSecondTextMax <= kPlatformMessageBuffer, "record fits");
  static_assert(2 * (kPlatformFirstTextMax + kPlatformSecondTextMax + 12) + 8 <= kPlatformMessageBuffer,
                "send size stays in the buffer");
  // The send size is larger than the record, so the zero fill is part of what goes out. Texts of 3
  // and 5 bytes make a 28-byte record but a send size of 48, leaving 20 zero bytes at the end.
  message.assign(kPlatformMessageBuffer, 0);
  _byte* m = message.data();
  PutWord(m, 3);
  PutWord(m + 4, p + q + 12);
  // The second number comes before the first in the record.
  PutWord(m + 8, _dword(second));
  PutWord(m + 12, _dword(first));
  // Each text follows its own two-byte length, low byte first, and has no terminator. The second
  // length therefore moves with the first text and starts at 18 + p.
  m[16] = _byte(p);
  m[17] = _byte(p >> 8);
  std::memcpy(m + 18, one.data(), p);
  m[18 + p] = _byte(q);
  m[19 + p] = _byte(q >> 8);
  std::memcpy(m + 20 + p, two.data(), q);
  return 2 * (p + q + 12) + 8;
}

void BuildConnectArgument(const _char* arg, _byte buffer[2048]) {
  std::memset(buffer, 0, 2048);
  // Stopping at 2047 leaves at least one zero byte at the end as the terminator.
  std::string bytes = Utf8Cut(arg, 2047);
  std::memcpy(buffer, bytes.data(), bytes.size());
}

}  // namespace Zarvo
