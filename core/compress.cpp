#include "compress.h"

#include <lzma.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "log.h"
#include "strings.h"

namespace Zarvo {

// A zlib block carries all 16 bytes. An LZMA block carries the first 8 and uses the rest for its
// properties and zeros, so recognition can compare only 8. The last byte must stay non-zero,
// because readers take a zero there for LZMA.
static const _byte kSignature[16] = {0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2,
                                     0xD4, 0xD4, 0xC2, 0xC3, 0xE1, 0xCE, 0xCB, 0xC2};
static const _dword kWindow = 65536;

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
static _dword ReadLe32(const _byte* p) { return _dword(p[0]) | (_dword(p[1]) << 8) | (_dword(p[2]) << 16) | (_dword(p[3]) << 24); }
static void WriteLe32(_byte* p, _dword v) {
  p[0] = _byte(v); p[1] = _byte(v >> 8); p[2] = _byte(v >> 16); p[3] = _byte(v >> 24);
}

static void LogInflateError(bool lzma, int code) {
  if (lzma) TraceAndError(u"[FG] Decompress(7z) Error Code : %d", code);
  else TraceAndError(u"[FG] Decompress(Zip) Error Code : %d", code);
}
static void LogDeflateError(bool lzma, int code) {
  if (lzma) TraceAndError(u"[FG] Compress(7z) Error Code : %d", code);
  else TraceAndError(u"[FG] Compress(Zip) Error Code : %d", code);
}

bool IsCompressedBlock(const void* bytes, _dword length) {
  // More than 19 bytes means the header is complete, so callers may read the size field without
  // another check. A header with no payload passes.
  return bytes && length > 19 && std::memcmp(bytes, kSignature, 8) == 0;
}

// ---- LZMA helpers ------------------------------------------------------------

static bool LzmaDecoderFor(lzma_stream& strm, lzma_options_lzma& options, const _byte* properties, _qword size, lzma_ret& error) {
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, _null}, {LZMA_VLI_UNKNOWN, _null}};
  // The library allocates the options it decodes. They are copied into the caller's structure and
  // released with free, which matches the null allocator passed here.
  error = lzma_properties_decode(&filters[0], _null, properties, 5);
  if (error != LZMA_OK) return false;
  options = *static_cast<lzma_options_lzma*>(filters[0].options);
  std::free(filters[0].options);
  // No match reaches further back than the whole output, so a larger
  // dictionary would only be memory a hostile header makes us allocate.
  if (options.dict_size > size) options.dict_size = size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : _dword(size);
  // The header carries the size: the end marker may or may not follow it.
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  filters[0].options = &options;
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(options, size);
  error = lzma_raw_decoder(&strm, filters);
  return error == LZMA_OK;
}

static void LzmaEncoderOptions(lzma_options_lzma& options) {
  // The preset fills every field first; the assignments after it override some, such as the
  // dictionary, which becomes 16 MiB. Calling it later would undo them.
  lzma_lzma_preset(&options, 9);
  options.dict_size = 0x1000000;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.nice_len = 32;
  // The size lives in the block header, so no end marker is written.
  options.ext_flags = 0;
}

// ---- memory codecs -----------------------------------------------------------

bool Inflate(void* destination, _dword& destinationSize, const void* source, _dword sourceLength,
             const _byte* lzmaProperties, bool isLzma) {
  if (isLzma) {
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_options_lzma options;
    lzma_ret ret;
    // For LZMA, destinationSize is both the room in the buffer and the output size the decoder is
    // told to expect. It is changed only on success.
    if (!LzmaDecoderFor(strm, options, lzmaProperties, destinationSize, ret)) {
      lzma_end(&strm);
      LogInflateError(true, ret);
      return false;
    }
    strm.next_in = static_cast<const uint8_t*>(source);
    strm.avail_in = sourceLength;
    strm.next_out = static_cast<uint8_t*>(destination);
    strm.avail_out = destinationSize;
    // All input and all output room are present, so one finishing call must reach the end of the
    // stream. A plain LZMA_OK means it did not, and is logged as a buffer error instead of as
    // success.
    ret = lzma_code(&strm, LZMA_FINISH);
    // The total is read before lzma_end, which releases the coder.
    _dword produced = _dword(strm.total_out);
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END) {
      LogInflateError(true, ret == LZMA_OK ? LZMA_BUF_ERROR : ret);
      return false;
    }
    destinationSize = produced;
    return true;
  }
  z_stream z;
  // Zeroed fields make zlib use its default allocator and tell inflateInit that there is no input
  // yet.
  std::memset(&z, 0, sizeof z);
  int ret = inflateInit(&z);
  if (ret != Z_OK) {
    LogInflateError(false, ret);
    return false;
  }
  z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  z.avail_in = sourceLength;
  z.next_out = static_cast<Bytef*>(destination);
  z.avail_out = destinationSize;
  ret = inflate(&z, Z_FINISH);
  _dword produced = _dword(z.total_out);
  inflateEnd(&z);
  if (ret != Z_STREAM_END) {
    LogInflateError(false, ret == Z_OK ? Z_BUF_ERROR : ret);
    return false;
  }
  destinationSize = produced;
  return true;
}

bool Deflate(void* destination, _dword& destinationSize, const void* source, _dword sourceLength,
             _byte* lzmaProperties, bool useLzma) {
  if (useLzma) {
    lzma_options_lzma options;
    LzmaEncoderOptions(options);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, _null}};
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_encoder(&strm, filters);
    if (ret == LZMA_OK) {
      strm.next_in = static_cast<const uint8_t*>(source);
      strm.avail_in = sourceLength;
      strm.next_out = static_cast<uint8_t*>(destination);
      strm.avail_out = destinationSize;
      ret = lzma_code(&strm, LZMA_FINISH);
    }
    _dword produced = _dword(strm.total_out);
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END) {
      LogDeflateError(true, ret == LZMA_OK ? LZMA_BUF_ERROR : ret);
      return false;
    }
    // The encoder needed the extended id for ext_flags; the properties are written under the plain
    // LZMA1 id, the same one LzmaDecoderFor decodes them with.
    filters[0].id = LZMA_FILTER_LZMA1;
    if (lzmaProperties && lzma_properties_encode(&filters[0], lzmaProperties) != LZMA_OK) {
      LogDeflateError(true, LZMA_PROG_ERROR);
      return false;
    }
    destinationSize = produced;
    return true;
  }
  // compress2 takes a pointer to uLongf, which can be wider than _dword, so the size goes through
  // a local.
  uLongf size = destinationSize;
  int ret = compress2(static_cast<Bytef*>(destination), &size, static_cast<const Bytef*>(source), sourceLength,
                      Z_DEFAULT_COMPRESSION);
  if (ret != Z_OK) {
    LogDeflateError(false, ret);
    return false;
  }
  destinationSize = _dword(size);
  return true;
}

// ---- blocks in place ---------------------------------------------------------

bool Decompress(FileData& data, _dword maxSize) {
  const _byte* block = data.Bytes();
  if (!IsCompressedBlock(block, data.Length())) return true;
  _dword size = ReadLe32(block + 16);
  if (size == 0) {
    data.Reset();
    return true;
  }
  bool lzma = block[15] == 0;
  const _byte* payload = block + kBlockHeaderSize;
  _dword payloadLength = data.Length() - kBlockHeaderSize;
  // zlib cannot expand more than about 1032:1; a larger size field can only
  // be a lie, so refuse it before allocating.
  if (!lzma && _qword(size) > _qword(payloadLength) * 1032 + 64) {
    LogInflateError(false, Z_DATA_ERROR);
    return false;
  }
  const _qword limit = maxSize ? maxSize : kDecompressLimit;
  if (size > limit || (lzma && _qword(size) > _qword(payloadLength) * kLzmaRatioLimit + 65536)) {
    LogInflateError(lzma, lzma ? int(LZMA_DATA_ERROR) : Z_DATA_ERROR);
    return false;
  }
  // A size the process cannot allocate fails as the codec's memory error.
  _byte* bytes = size <= 0x7FFFFFFEu ? static_cast<_byte*>(std::malloc(size)) : _null;
  if (!bytes) {
    LogInflateError(lzma, lzma ? int(LZMA_MEM_ERROR) : Z_MEM_ERROR);
    return false;
  }
  _dword produced = size;
  if (!Inflate(bytes, produced, payload, payloadLength, block + 8, lzma)) {
    std::free(bytes);
    return false;
  }
  if (produced != size) {  // the payload ended before the promised size
    std::free(bytes);
    LogInflateError(lzma, lzma ? int(LZMA_DATA_ERROR) : Z_DATA_ERROR);
    return false;
  }
  WString name = data.Name();
  data.Take(bytes, produced, true);
  data.SetName(name);
  return true;
}

bool Compress(FileData& data, bool useLzma) {
  if (IsCompressedBlock(data.Bytes(), data.Length())) return true;
  _dword length = data.Length();
  // Computed in 64 bits so that it cannot wrap before the limit is tested. For 300 bytes this is
  // 300 + 100 + 148 = 548: the 20-byte header plus the 528 bytes given to the codec as produced.
  _qword total = _qword(length) + length / 3 + 148;
  if (total > 0x7FFFFFFEu) {
    LogDeflateError(useLzma, useLzma ? int(LZMA_MEM_ERROR) : Z_MEM_ERROR);
    return false;
  }
  _byte* bytes = static_cast<_byte*>(Alloc(size_t(total)));
  // Nothing is logged here because Alloc reports a failing heap itself.
  if (!bytes) return false;
  _dword produced = length + length / 3 + 128;
  _byte properties[5] = {0};
  static const _byte kEmpty = 0;
  // An empty buffer is still encoded, with the address of a real byte standing in for a data
  // pointer that could be null.
  if (!Deflate(bytes + kBlockHeaderSize, produced, length ? data.Bytes() : &kEmpty, length, properties, useLzma)) {
    Free(bytes);
    return false;
  }
  if (useLzma) {
    std::memcpy(bytes, kSignature, 8);
    std::memcpy(bytes + 8, properties, 5);
    // The zero in byte 15 is what marks the block as LZMA for the readers.
    bytes[13] = bytes[14] = bytes[15] = 0;
  } else {
    std::memcpy(bytes, kSignature, 16);
  }
  // The field holds the original length, not the packed one; Decompress allocates by it and
  // requires exactly that much output.
  WriteLe32(bytes + 16, length);
  WString name = data.Name();
  data.Take(bytes, produced + kBlockHeaderSize, true);
  data.SetName(name);
  return true;
}

// ---- streaming ---------------------------------------------------------------

namespace {

// A callback may deliver less than asked, so this asks again for the remainder. End of input
// before count bytes is a failure.
bool ReadExactly(StreamRoutine read, void* context, _byte* buffer, _dword count) {
  _dword done = 0;
  while (done < count) {
    _dword n = count - done;
    if (!read(context, buffer + done, n) || n == 0) return false;
    done += n;
  }
  return true;
}

// The destructor releases both windows on every way out of the stream functions, also when only
// one allocation succeeded, since free accepts null. Ok must be checked before use.
struct Buffers {
  _byte* mIn = static_cast<_byte*>(Alloc(kWindow));
  _byte* mOut = static_cast<_byte*>(Alloc(kWindow));
  ~Buffers() { Free(mIn); Free(mOut); }
  bool Ok() const { return mIn && mOut; }
};

bool StreamLzma(const _byte* header, StreamRoutine read, void* readContext, StreamRoutine write, void* writeContext) {
  _dword size = ReadLe32(header + 16);
  lzma_stream strm = LZMA_STREAM_INIT;
  lzma_options_lzma options;
  lzma_ret ret;
  if (!LzmaDecoderFor(strm, options, header + 8, size, ret)) {
    lzma_end(&strm);
    LogInflateError(true, ret);
    return false;
  }
  Buffers b;
  if (!b.Ok()) {
    lzma_end(&strm);
    return false;
  }
  bool ok = true, exhausted = false;
  ret = LZMA_OK;
  while (ret == LZMA_OK) {
    // Input is fetched only when the last window is used up. After a read of 0 bytes no more reads
    // are made and the decoder is told to finish.
    if (strm.avail_in == 0 && !exhausted) {
      _dword n = kWindow;
      if (!read(readContext, b.mIn, n)) { ok = false; break; }
      if (n == 0) exhausted = true;
      strm.next_in = b.mIn;
      strm.avail_in = n;
    }
    // Each round starts with an empty output window, so the bytes produced always begin at mOut
    // and their count is the window size less the room left.
    strm.next_out = b.mOut;
    strm.avail_out = kWindow;
    ret = lzma_code(&strm, exhausted ? LZMA_FINISH : LZMA_RUN);
    _dword produced = kWindow - _dword(strm.avail_out);
    // Output is written before ret is examined, because the call that ends the stream can also
    // deliver the last bytes.
    if (produced && !write(writeContext, b.mOut, produced)) { ok = false; break; }
    if (ret == LZMA_OK && exhausted && produced == 0) ret = LZMA_BUF_ERROR;  // input ran out early
  }
  // A callback failure leaves ok false and is not logged here; only codec errors are.
  if (ok && ret != LZMA_STREAM_END) {
    LogInflateError(true, ret);
    ok = false;
  }
  lzma_end(&strm);
  return ok;
}

bool StreamZlib(const _byte* header, StreamRoutine read, void* readContext, StreamRoutine write, void* writeContext) {
  _dword size = ReadLe32(header + 16);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  int ret = inflateInit(&z);
  if (ret != Z_OK) {
    LogInflateError(false, ret);
    return false;
  }
  Buffers b;
  if (!b.Ok()) {
    inflateEnd(&z);
    return false;
  }
  bool ok = true, exhausted = false;
  ret = Z_OK;
  while (ret == Z_OK) {
    if (z.avail_in == 0) {
      _dword n = kWindow;
      if (!read(readContext, b.mIn, n)) { ok = false; break; }
      if (n == 0) { exhausted = true; }
      z.next_in = b.mIn;
      z.avail_in = n;
    }
    z.next_out = b.mOut;
    z.avail_out = kWindow;
    ret = inflate(&z, Z_NO_FLUSH);
    _dword produced = kWindow - z.avail_out;
    if (produced && !write(writeContext, b.mOut, produced)) { ok = false; break; }
    // In zlib this code means no progress was possible, not that the data is bad, so the loop goes
    // on while input may still come.
    if (ret == Z_BUF_ERROR && !exhausted) ret = Z_OK;  // needs more input
    else if (ret == Z_OK && exhausted && produced == 0) ret = Z_BUF_ERROR;
  }
  if (ok && ret != Z_STREAM_END) {
    LogInflateError(false, ret);
    ok = false;
  }
  // The zlib decoder does not know the size in the header, so it is compared at the end. By then
  // the output has been written: a caller must discard it when this returns false.
  if (ok && z.total_out != size) {
    LogInflateError(false, Z_DATA_ERROR);
    ok = false;
  }
  inflateEnd(&z);
  return ok;
}

}  // namespace

bool DecompressStream(StreamRoutine read, void* readContext, StreamRoutine write, void* writeContext) {
  // Every missing routine is reported, not only the first.
  int args = int(ZASSERT_AS(read != _null, u"readfunc != _null")) + int(ZASSERT_AS(readContext != _null, u"readdata != _null")) +
             int(ZASSERT_AS(write != _null, u"writefunc != _null")) + int(ZASSERT_AS(writeContext != _null, u"writedata != _null"));
  if (args != 4) return false;
  // The reader must stand at the start of a block. Only the size and the method are looked at
  // here; DecompressFileInPlace checks the signature beforehand.
  _byte header[kBlockHeaderSize];
  if (!ReadExactly(read, readContext, header, kBlockHeaderSize)) return false;
  // Success without a single write, which leaves the target of DecompressFileInPlace empty.
  if (ReadLe32(header + 16) == 0) return true;
  if (header[15] == 0) return StreamLzma(header, read, readContext, write, writeContext);
  return StreamZlib(header, read, readContext, write, writeContext);
}

// ---- files -------------------------------------------------------------------

bool IsCompressedFile(const _char* path) {
  File file;
  if (!file.OpenRead(path) || file.GetSize() < kBlockHeaderSize) return false;
  _byte header[kBlockHeaderSize];
  return file.Read(header, kBlockHeaderSize) && IsCompressedBlock(header, kBlockHeaderSize);
}

static bool FileRead(void* context, void* buffer, _dword& count) {
  // count is passed by value as the request and by address for the amount read, as the
  // StreamRoutine contract needs.
  return static_cast<File*>(context)->Read(buffer, count, &count);
}
static bool FileWrite(void* context, void* buffer, _dword& count) {
  return static_cast<File*>(context)->Write(buffer, count);
}

bool DecompressFileInPlace(const _char* path) {
  if (!IsCompressedFile(path)) return true;
  WString temp = Format(u"%ls.tmp", path);
  bool ok;
  {
    // The inner scope ends both File objects before the rename or the deletion below touches their
    // names.
    File source;
    if (!source.OpenUpdate(path) || source.GetSize() >= 0x80000000ull) return false;
    File target;
    if (!target.Create(temp)) return false;
    // The flush counts towards success, so the original is not replaced if flushing the copy
    // fails.
    ok = DecompressStream(FileRead, &source, FileWrite, &target) && target.Flush();
  }
  // The decompressed copy replaces the block in one rename: at every moment
  // the name holds either the whole block or the whole payload.
  if (!ok || !RenameOver(temp, path)) {
    DeleteFileForced(temp);
    return false;
  }
  return true;
}

}  // namespace Zarvo
