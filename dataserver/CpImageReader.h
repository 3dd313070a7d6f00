// The data server's view of its CP image: the mapped image, whether it is usable, and the block and
// record walk that the connection scans use. The walk itself is the suite's one image walker, which
// never reads outside the image, refuses records shorter than their framing and follows no link in a
// circle; this reader adds the server's image status, under which every block looks absent.
#pragma once

#include "protocol/cpimage/CpImage.h"

#include <cstdint>
#include <span>

namespace dataserver {

constexpr std::size_t kServerImageSize = 65536;

// Image status: 0 usable, 254 no valid image at the last check, 251 marked invalid (after a delete or a
// failed or refused download).
constexpr int ImageUsable = 0;
constexpr int ImageNotValid = 254;
constexpr int ImageMarkedInvalid = 251;

// Index tables of the block directory.
constexpr int kSystemBlockTable = cpimage::kSystemDirectory;
constexpr int kConnectionBlockTable = cpimage::kConnectionDirectory;

using ImageCursor = cpimage::RecordCursor;

class CpImageReader {
public:
    // The image stays owned by the caller (the mapped file) and is read and written in place.
    explicit CpImageReader(std::span<std::uint8_t> image) : image_(image) {}

    // Tests the validity word; status 0 when it is there, else 254. Returns the status.
    int ImageCheck();
    bool ImageIsValid() const;
    // Writes 0x5A5A5A5A over the validity word; status 251.
    void ImageInvalidate();
    int status() const { return status_; }
    std::uint16_t usedLength() const { return walker().usedLength(); }

    // The block of a directory entry (1 to count - 1), or an empty cursor: when the status is not 0, the
    // entry is out of range, 0 or 0xFFFF, or the block's kind, head or checksum is wrong.
    ImageCursor ImageGetBlock(int table, int entry) const;
    // The next present block of the table; `iterator` starts at 0 and is 0 again at the end. A block of
    // a wrong kind or head ends the walk; one with a bad checksum yields no block for this call.
    ImageCursor ImageNextBlock(int table, int& iterator) const;
    // From the cursor's record (included) to the first record of the type within the block.
    void ImageFindRecord(std::uint8_t type, ImageCursor& cursor) const;
    void ImageNextRecord(ImageCursor& cursor) const;
    std::span<const std::uint8_t> data(const ImageCursor& cursor) const { return walker().data(cursor); }

private:
    cpimage::ImageWalker walker() const { return cpimage::ImageWalker(image_, false); }
    std::span<std::uint8_t> image_;
    int status_ = ImageNotValid;
};

} // namespace dataserver
