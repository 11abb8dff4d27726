#pragma once
// Writing a file whole or not at all, for every file the program saves (board files,
// screenshots, exported lessons): a write that fails halfway (a full disk, a file-size limit,
// a kill) never leaves a cut-off file in the target's place, and a file already there stays as
// it was. On Unix the POSIX calls are made here, so that a failure gives the errno of the call
// that failed; elsewhere QSaveFile writes and its error is turned into an errno.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class QIODevice;

namespace kivo {

struct AtomicWriteResult {
    int systemError = 0;    // errno of the call that failed (0: written)
    bool readOnly = false;  // the file to replace is read-only for us; nothing written
    bool ok() const { return systemError == 0 && !readOnly; }
};

// Writes `bytes` to a temporary file beside `path`, syncs it and renames it over `path`
// (and syncs the folder). The file at `path` is untouched until the rename.
AtomicWriteResult writeFileAtomically(const QString& path, const std::uint8_t* bytes, std::int64_t size);

// Whether a file named as this write's temporary files are (isLeftoverOfSave), regular and
// ours, holds what a write of this kind leaves when it is killed before its rename. It gets the
// file open for reading; the name alone does not make a file ours, its content must tell.
using LeftoverCheck = std::function<bool(QIODevice& file)>;

// The same; once the file is written (only then), such leftovers of earlier writes of the same
// target are removed, on Unix. A link is never followed, nor removed.
AtomicWriteResult writeFileAtomically(const QString& path, const std::uint8_t* bytes, std::int64_t size,
                                      const LeftoverCheck& isLeftover);

// The name a write gives its temporary file when the file system cannot make an unnamed one:
// ".<target>.kivo-<six ASCII letters>.tmp" (the target's name cut where the whole would be
// too long). Nothing else is ever taken for a leftover, whatever it holds; and the name alone
// does not make a file ours either: the caller's check must know its content.
bool isLeftoverOfSave(const QByteArray& entry, const QByteArray& target);

// As on file systems without unnamed temporary files (vfat, exFAT, network shares): every
// write then goes through a named temporary file. For tests.
void setUnnamedTemporaryFiles(bool allowed);

}  // namespace kivo
