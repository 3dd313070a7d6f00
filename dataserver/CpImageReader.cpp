/*
 * Puts a cached status in front of the image walker. The status starts as not valid, so ImageCheck
 * must succeed before the block calls find anything. Later changes to the image bytes go unnoticed
 * until the next ImageCheck.
 */
#include "dataserver/CpImageReader.h"

namespace dataserver {

int CpImageReader::ImageCheck() {
    status_ = ImageIsValid() ? ImageUsable : ImageNotValid;
    return status_;
}

bool CpImageReader::ImageIsValid() const {
    return walker().isValid();
}

void CpImageReader::ImageInvalidate() {
    if (image_.size() >= cpimage::kValidityOffset + 4)
        for (std::size_t i = 0; i < 4; ++i)
            image_[cpimage::kValidityOffset + i] = 0x5A;
    // Set even when the image is too short to hold the validity word.
    status_ = ImageMarkedInvalid;
}

ImageCursor CpImageReader::ImageGetBlock(int table, int entry) const {
    if (status_ != ImageUsable) return {};
    return walker().FindBlock(table, entry);
}

ImageCursor CpImageReader::ImageNextBlock(int table, int& iterator) const {
    if (status_ != ImageUsable) {
        // Ends loops that run until the iterator is 0, as scanImage's count pass does.
        iterator = 0;
        return {};
    }
    return walker().NextBlock(table, iterator);
}

void CpImageReader::ImageFindRecord(std::uint8_t type, ImageCursor& cursor) const {
    walker().FindRecord(type, cursor);
}

void CpImageReader::ImageNextRecord(ImageCursor& cursor) const {
    walker().NextRecord(cursor);
}

} // namespace dataserver
