// The compressed block: a 20-byte header and a zlib or raw LZMA1 payload.
//   0  8  signature F7 F4 E4 C8 CA D7 D5 C2
//   8  5  LZMA properties (lc/lp/pb byte, dictionary size)
//  13  2  0
//  15  1  method: 0 LZMA, anything else zlib (this program writes C2)
//  16  4  uncompressed size
#pragma once

#include "file.h"

namespace Zarvo {

const _dword kBlockHeaderSize = 20;

bool IsCompressedBlock(const void* bytes, _dword length);
// In place; true on success or when the buffer is not a block. On failure
// the buffer is left as it was. The declared size is checked before
// anything is allocated: at most maxSize (kDecompressLimit when 0), and no
// more than its codec can make of the payload (zlib about 1032:1, LZMA
// about 7100:1 at best, on a run of one byte: held to 8192:1).
const _dword kDecompressLimit = 512u * 1024 * 1024;
const _dword kLzmaRatioLimit = 8192;
bool Decompress(FileData& data, _dword maxSize = 0);
// In place; true on success or when the buffer already is a block.
bool Compress(FileData& data, bool useLzma);

// Codec calls on plain memory. destinationSize is in/out.
bool Inflate(void* destination, _dword& destinationSize, const void* source, _dword sourceLength,
             const _byte* lzmaProperties, bool isLzma);
bool Deflate(void* destination, _dword& destinationSize, const void* source, _dword sourceLength,
             _byte* lzmaProperties, bool useLzma);

// (context, buffer, in/out byte count) -> success. A read of 0 bytes means
// the input is exhausted.
typedef bool (*StreamRoutine)(void* context, void* buffer, _dword& count);
bool DecompressStream(StreamRoutine read, void* readContext, StreamRoutine write, void* writeContext);

bool IsCompressedFile(const _char* path);
// Streams the file into "<path>.tmp" in 64 KiB windows, then renames that
// over the original in one step.
bool DecompressFileInPlace(const _char* path);

}  // namespace Zarvo
