/*
 * Builds the text that the office's text import reads a table from. appendImportField quotes each
 * cell, and importDataOf joins whole rows into one string. TextImportFile instead streams rows
 * into a buffer that is written to table.csv in the office's tmp/import folder once it reaches a
 * megabyte. Callers must call close() to write the last rows and learn of write errors. The
 * destructor then deletes the file and removes the folder if it is empty.
 */
#include "transfer/calc/text_import.h"

#include "transfer/calc/calc_error.h"
#include "transfer/utf8_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace darvick::calc {

namespace {

// Written out whenever this much has gathered.
constexpr std::size_t kImportFileBuffer = 1 << 20;

} // namespace

// Every text is quoted, so none can pass for a byte-order mark, a separator or a line end.
void appendImportField(std::string& out, std::string_view text) {
    // Empty text writes nothing, so an empty cell is only the commas around it.
    if (text.empty())
        return;
    std::string valid;
    if (!transfer::isValidUtf8(text)) {
        valid = transfer::validUtf8(text);
        text = valid;
    }
    out += '"';
    // Each quote is copied and then doubled: a"b becomes "a""b".
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
        out.append(text.substr(0, quote + 1));
        out += '"';
        text.remove_prefix(quote + 1);
    }
    out.append(text);
    out += '"';
}

std::string textImportOptionsText(int columns, int skipped) {
    std::string o = "44,34,76,1,";
    for (int k = 1; k <= columns; ++k) {
        if (k > 1)
            o += '/';
        // For columns 3 and skipped 1 this gives 1/1/2/2/3/2: the skipped column gets /1 and the
        // others /2.
        o += std::to_string(k) + (k <= skipped ? "/1" : "/2");
    }
    o += ",,false,false,false,false,false";
    return o;
}

std::string importDataOf(const std::vector<std::vector<std::string>>& rows) {
    std::string data;
    for (const auto& row : rows) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (j > 0)
                data += ',';
            appendImportField(data, row[j]);
        }
        data += '\n';
    }
    return data;
}

bool writeWhole(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string importFolderIn(const std::string& officeFolder) {
    std::string folder = officeFolder + "/tmp/import";
    struct stat st {};
    // An existing entry is accepted only when lstat shows a real directory, not a symlink to one.
    if (::mkdir(folder.c_str(), 0700) != 0 &&
        (errno != EEXIST || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        throw CalcError(CalcError::Kind::Other, kWorkFolderText, folder + ": " + std::strerror(errno));
    return folder;
}

TextImportFile::TextImportFile(const std::string& officeFolder, int skipColumns, int width)
    : folder_(importFolderIn(officeFolder)), skip_(skipColumns), width_(width) {
    path_ = folder_ + "/table.csv";
    ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw CalcError(CalcError::Kind::Other, kWorkFileText, path_ + ": " + std::strerror(errno));
    // The extra room lets a row pass the threshold before addEmptyRow flushes.
    buffer_.reserve(kImportFileBuffer + 4096);
}

TextImportFile::~TextImportFile() {
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str()); // only when nothing else is left in it
}

void TextImportFile::flush() {
    if (!writeWhole(fd_, buffer_))
        throw CalcError(CalcError::Kind::Other, kWorkFileText, path_ + ": " + std::strerror(errno));
    buffer_.clear();
}

void TextImportFile::addEmptyRow() {
    buffer_ += '\n';
    if (buffer_.size() >= kImportFileBuffer)
        flush();
}

void TextImportFile::close() {
    flush();
    const int fd = fd_;
    // Cleared before closing, so the destructor never closes this descriptor a second time, even
    // when close fails.
    fd_ = -1;
    if (::close(fd) != 0)
        throw CalcError(CalcError::Kind::Other, kWorkFileText, path_ + ": " + std::strerror(errno));
}

std::string TextImportFile::filterOptions() const {
    return textImportOptionsText(skip_ + width_, skip_);
}

} // namespace darvick::calc
