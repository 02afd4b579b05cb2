#include "png_decoder.h"

#include "core/image_format.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace Zarvo {

namespace {

_dword Be32(const _byte* p) { return (_dword(p[0]) << 24) | (_dword(p[1]) << 16) | (_dword(p[2]) << 8) | p[3]; }
_dword Be16(const _byte* p) { return (_dword(p[0]) << 8) | p[1]; }

bool IsType(const _byte* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

struct Span {
  const _byte* bytes;
  _dword length;
};

struct Parsed {
  _dword width = 0, height = 0;
  _byte depth = 0, colour = 0;
  Span palette = {_null, 0}, transparency = {_null, 0};
  std::vector<Span> data;
};

_dword Channels(_byte colour) {
  switch (colour) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    default:
      return 4;
  }
}

// The header's forms this decoder takes.
bool Supported(_byte depth, _byte colour) {
  if (colour == 3) return depth == 1 || depth == 2 || depth == 4 || depth == 8;
  return depth == 8 && (colour == 0 || colour == 2 || colour == 4 || colour == 6);
}

// The chunk list, checked: the header first, every checksum right, the
// palette and transparency before the data, the data in one run, the end
// chunk last. Colour-space chunks (which another decoder may apply) and
// unknown critical chunks decline.
bool Parse(const _byte* bytes, _dword length, Parsed& out) {
  if (!HasPngSignature(bytes, length)) return false;
  _dword at = 8;
  bool header = false, ended = false, sawData = false, dataDone = false;
  while (at < length) {
    if (length - at < 12) return false;
    _dword size = Be32(bytes + at);
    if (size > length - at - 12) return false;
    const _byte* type = bytes + at + 4;
    const _byte* body = type + 4;
    if (_dword(crc32(0, type, uInt(size + 4))) != Be32(body + size)) return false;
    at += size + 12;
    if (!header && !IsType(type, "IHDR")) return false;
    if (sawData && !IsType(type, "IDAT")) dataDone = true;
    if (IsType(type, "IHDR")) {
      if (header || size != 13) return false;
      header = true;
      out.width = Be32(body);
      out.height = Be32(body + 4);
      out.depth = body[8];
      out.colour = body[9];
      // Compression and filter method 0; no interlacing.
      if (body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
      if (!Supported(out.depth, out.colour)) return false;
    } else if (IsType(type, "PLTE")) {
      if (sawData || out.palette.bytes || size == 0 || size % 3 != 0 || size > 256 * 3) return false;
      out.palette = {body, size};
    } else if (IsType(type, "tRNS")) {
      if (sawData || out.transparency.bytes) return false;
      if (out.colour == 3 && (!out.palette.bytes || size > out.palette.length / 3)) return false;
      if (out.colour == 0 && size != 2) return false;
      if (out.colour == 2 && size != 6) return false;
      if (out.colour == 4 || out.colour == 6) return false;
      out.transparency = {body, size};
    } else if (IsType(type, "IDAT")) {
      if (dataDone) return false;
      if (out.colour == 3 && !out.palette.bytes) return false;
      sawData = true;
      out.data.push_back({body, size});
    } else if (IsType(type, "IEND")) {
      ended = true;
      break;
    } else if (IsType(type, "gAMA") || IsType(type, "cHRM") || IsType(type, "iCCP")) {
      return false;
    } else if (!(type[0] & 0x20)) {
      return false;  // a critical chunk we do not know
    }
  }
  return header && ended && sawData;
}

// The image data, inflated one row at a time: each row's filter byte, then
// its bytes.
class RowReader {
 public:
  explicit RowReader(const std::vector<Span>& data) : mData(data) {
    std::memset(&mZ, 0, sizeof mZ);
    mStarted = inflateInit(&mZ) == Z_OK;
    mOk = mStarted;
  }
  ~RowReader() {
    if (mStarted) inflateEnd(&mZ);
  }
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  bool Read(_byte* to, _dword count) {
    mZ.next_out = to;
    mZ.avail_out = uInt(count);
    while (mOk && mZ.avail_out > 0) {
      if (mZ.avail_in == 0) {
        if (mNext == mData.size()) return false;  // too little data
        mZ.next_in = const_cast<Bytef*>(mData[mNext].bytes);
        mZ.avail_in = uInt(mData[mNext].length);
        ++mNext;
        continue;
      }
      int result = inflate(&mZ, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        mEnded = true;
        break;
      }
      if (result != Z_OK) mOk = false;
    }
    return mOk && mZ.avail_out == 0;
  }
  // After the last row: the stream ends there, with no data after it.
  bool Finish() {
    if (!mOk) return false;
    if (!mEnded) {
      _byte extra;
      if (Read(&extra, 1) || !mEnded) return false;
    }
    if (mZ.avail_in > 0) return false;
    for (size_t i = mNext; i < mData.size(); ++i)
      if (mData[i].length) return false;
    return true;
  }

 private:
  const std::vector<Span>& mData;
  z_stream mZ;
  size_t mNext = 0;
  bool mStarted = false, mOk = false, mEnded = false;
};

// The predictor nearest to left + up - upLeft, ties going to left, then up.
inline _dword Paeth(_dword left, _dword up, _dword upLeft) {
  int p = int(up) - int(upLeft), q = int(left) - int(upLeft);
  int distanceLeft = p < 0 ? -p : p, distanceUp = q < 0 ? -q : q, distanceUpLeft = p + q < 0 ? -(p + q) : p + q;
  _dword best = left;
  if (distanceUp < distanceLeft) {
    distanceLeft = distanceUp;
    best = up;
  }
  return distanceUpLeft < distanceLeft ? upLeft : best;
}

// Paeth for whole pixels of N bytes, the left and upper-left pixels kept in
// hand so the channels run side by side. The first pixel sees zeros on its
// left, as the filter asks.
template <int N>
void PaethRow(_byte* row, const _byte* prior, _dword rowBytes) {
  _dword left[N] = {}, upLeft[N] = {};
  for (_dword i = 0; i + N <= rowBytes; i += N) {
    for (int k = 0; k < N; ++k) {
      _dword up = prior[i + k];
      _dword value = (row[i + k] + Paeth(left[k], up, upLeft[k])) & 0xFF;
      row[i + k] = _byte(value);
      left[k] = value;
      upLeft[k] = up;
    }
  }
}

// Undoes one row's filter in place, given the row above (zeros for the first).
bool Unfilter(_byte filter, _byte* row, const _byte* prior, _dword rowBytes, _dword pixelBytes) {
  _dword first = pixelBytes < rowBytes ? pixelBytes : rowBytes;
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (_dword i = pixelBytes; i < rowBytes; ++i) row[i] = _byte(row[i] + row[i - pixelBytes]);
      return true;
    case 2:
      for (_dword i = 0; i < rowBytes; ++i) row[i] = _byte(row[i] + prior[i]);
      return true;
    case 3:
      for (_dword i = 0; i < first; ++i) row[i] = _byte(row[i] + (prior[i] >> 1));
      for (_dword i = first; i < rowBytes; ++i)
        row[i] = _byte(row[i] + ((_dword(row[i - pixelBytes]) + prior[i]) >> 1));
      return true;
    case 4:
      if (pixelBytes == 4) {
        PaethRow<4>(row, prior, rowBytes);
        return true;
      }
      if (pixelBytes == 3) {
        PaethRow<3>(row, prior, rowBytes);
        return true;
      }
      for (_dword i = 0; i < first; ++i) row[i] = _byte(row[i] + prior[i]);  // Paeth(0, up, 0) is up
      for (_dword i = first; i < rowBytes; ++i)
        row[i] = _byte(row[i] + Paeth(row[i - pixelBytes], prior[i], prior[i - pixelBytes]));
      return true;
    default:
      return false;
  }
}

inline _dword Pixel(_dword r, _dword g, _dword b, _dword a) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  if (a == 0) return 0;
  return (a << 24) | (Premultiply(r, a) << 16) | (Premultiply(g, a) << 8) | Premultiply(b, a);
}

// One unfiltered row as premultiplied pixels; false on a palette index
// beyond the palette.
bool ConvertRow(const Parsed& png, const _byte* row, _dword* out) {
  const _byte* trns = png.transparency.bytes;
  _dword width = png.width;
  switch (png.colour) {
    case 6:
      for (_dword x = 0; x < width; ++x, row += 4) out[x] = Pixel(row[0], row[1], row[2], row[3]);
      return true;
    case 2:
      for (_dword x = 0; x < width; ++x, row += 3) {
        bool clear = trns && row[0] == Be16(trns) && row[1] == Be16(trns + 2) && row[2] == Be16(trns + 4);
        out[x] = Pixel(row[0], row[1], row[2], clear ? 0 : 255);
      }
      return true;
    case 4:
      for (_dword x = 0; x < width; ++x, row += 2) out[x] = Pixel(row[0], row[0], row[0], row[1]);
      return true;
    case 0:
      for (_dword x = 0; x < width; ++x) out[x] = Pixel(row[x], row[x], row[x], trns && row[x] == Be16(trns) ? 0 : 255);
      return true;
    default: {
      _dword entries = png.palette.length / 3, depth = png.depth, mask = (1u << depth) - 1;
      for (_dword x = 0; x < width; ++x) {
        _dword bit = x * depth;
        _dword index = (row[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
        if (index >= entries) return false;
        const _byte* rgb = png.palette.bytes + 3 * index;
        out[x] = Pixel(rgb[0], rgb[1], rgb[2], trns && index < png.transparency.length ? trns[index] : 255);
      }
      return true;
    }
  }
}

// A skin too big for the memory there is is a missing image, not the end of
// the program.
template <typename T>
bool Resize(std::vector<T>& buffer, _qword count) {
  if (count > _qword(buffer.max_size())) return false;
  try {
    buffer.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool AllocatePixels(PixelImage& image, _dword width, _dword height) {
  if (!Resize(image.pixels, _qword(width) * height)) {
    image = PixelImage();
    return false;
  }
  image.width = width;
  image.height = height;
  return true;
}

PngResult DecodePng(const _byte* bytes, _dword length, PixelImage& image) {
  Parsed png;
  if (!Parse(bytes, length, png)) return PngResult::Declined;
  if (png.width == 0 || png.height == 0 || _qword(png.width) * png.height > kPngMaxPixels) return PngResult::Declined;
  _dword bits = png.depth * Channels(png.colour);
  _dword rowBytes = _dword((_qword(png.width) * bits + 7) / 8);
  _dword pixelBytes = bits >= 8 ? bits / 8 : 1;
  // Two rows at a time: this one and the one above, which its filter reads.
  std::vector<_byte> rows;
  PixelImage decoded;
  if (!Resize(rows, 2 * _qword(rowBytes)) || !AllocatePixels(decoded, png.width, png.height))
    return PngResult::Declined;
  _byte* row = rows.data();
  _byte* prior = row + rowBytes;
  RowReader reader(png.data);
  for (_dword y = 0; y < png.height; ++y) {
    _byte filter;
    if (!reader.Read(&filter, 1) || !reader.Read(row, rowBytes) || !Unfilter(filter, row, prior, rowBytes, pixelBytes) ||
        !ConvertRow(png, row, decoded.pixels.data() + size_t(y) * png.width))
      return PngResult::Declined;
    std::swap(row, prior);
  }
  if (!reader.Finish()) return PngResult::Declined;
  image = std::move(decoded);
  return PngResult::Decoded;
}

}  // namespace Zarvo
