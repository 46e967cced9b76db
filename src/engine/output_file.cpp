/*
 * Wraps platform::AtomicFile for one writer's output and turns each EFCreateError it throws into
 * an EFileCreateError that names the path. When a ProducedFiles list is shared in, the file's own
 * entry in it is kept in step: it is appended as Open on creation, set to Committed with its
 * temporary path cleared on Commit, and set to Discarded when the object is destroyed without
 * Commit. Write and Commit refuse once the entry reads Discarded, even when another holder of the
 * list marked it.
 */
#include "engine/output_file.h"

#include "engine/errors.h"

namespace lumetra::engine {

TgtOutputFile::TgtOutputFile(std::string path, std::shared_ptr<ProducedFiles> produced)
    : path_(std::move(path)), produced_(std::move(produced)) {
    // A name ending in a slash names a folder, so it is refused before any temporary file is made.
    if (path_.empty() || path_.back() == '/') Fail("no file name");
    try {
        file_ = std::make_unique<platform::AtomicFile>(path_);
    } catch (const EFCreateError& e) {
        Fail(e.reason());
    }
    if (produced_) {
        // The entry's index is taken before the push, so it is the index of the entry appended
        // next.
        entry_ = produced_->entries.size();
        produced_->entries.push_back({path_, file_->TargetPath(), file_->TempPath(),
                                      file_->WritesInPlace(), ProducedFiles::State::Open});
    }
}

TgtOutputFile::~TgtOutputFile() {
    // A committed file is left where it is; only an uncommitted one is discarded here.
    if (!file_ || file_->Committed()) return;
    // A discarded file's temporary was removed by whoever discarded it.
    if (!Discarded()) {
        file_->Discard();
        if (produced_) produced_->entries[entry_].state = ProducedFiles::State::Discarded;
    }
}

bool TgtOutputFile::Discarded() const {
    // Without a shared list a file can never read as Discarded.
    return produced_ && produced_->entries[entry_].state == ProducedFiles::State::Discarded;
}

void TgtOutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (file_->Committed()) Fail("the file is already closed");
    if (Discarded()) Fail("the document was aborted");
    try {
        file_->Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const EFCreateError& e) {
        Fail(e.reason());
    }
}

void TgtOutputFile::Commit() {
    if (file_->Committed()) Fail("the file is already closed");
    if (Discarded()) Fail("the document was aborted");
    try {
        file_->Commit();
    } catch (const EFCreateError& e) {
        Fail(e.reason());
    }
    if (produced_) {
        ProducedFiles::Entry& entry = produced_->entries[entry_];
        entry.state = ProducedFiles::State::Committed;
        // After the rename there is no temporary left to remove, so its path is cleared.
        entry.tempPath.clear();
    }
}

void TgtOutputFile::Fail(const std::string& reason) {
    throw EFileCreateError(path_, reason);
}

}  // namespace lumetra::engine
