// Protobuf's zero-copy input over a storage file, so a scene pack is parsed
// straight from whatever storage holds it.
#pragma once

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>

namespace Storage
{
class IStorageFile;
}

class StorageFileInputStream : public google::protobuf::io::ZeroCopyInputStream
{
public:
    // One read buffer, reused by every Next: a pack up to this size is read
    // in one storage call.
    static constexpr int BufferSize = 10485760;

    // The file stays the caller's; the stream reads from its current
    // position and takes the file's size as the amount to read.
    explicit StorageFileInputStream(Storage::IStorageFile* pFile);
    StorageFileInputStream(const StorageFileInputStream&) = delete;
    StorageFileInputStream& operator=(const StorageFileInputStream&) = delete;
    ~StorageFileInputStream() override;

    bool Next(const void** ppData, int* pnSize) override;
    void BackUp(int nCount) override;
    bool Skip(int nCount) override;
    int64_t ByteCount() const override;

private:
    Storage::IStorageFile* m_pFile;
    unsigned char* m_pBuffer;
    int64_t m_nByteCount = 0;
    uint32_t m_nBytesLeft;
};
