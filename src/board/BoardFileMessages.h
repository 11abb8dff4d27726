#pragma once
// What the user reads when a board file cannot be saved or opened, in Chinese, and the words
// for why a write failed, which the lesson export gives too. Apart from the reading and
// writing, so that every text is in one place.
#include <QString>

#include "board/BoardRecords.h"
#include "core/AtomicFile.h"

namespace kivo {

// The message for the user, naming the file; nothing for success.
QString boardFileMessage(const BoardFileResult& result, const QString& path, bool saving);

// Why a write failed, from the errno of the call that failed ("磁盘已满"); a generic reason
// with the code for one without its own words, and without a code for 0.
QString systemReason(int error);

// Why writeFileAtomically failed: the file is read-only, or the system's reason.
QString writeFailureReason(const AtomicWriteResult& result);

}  // namespace kivo
