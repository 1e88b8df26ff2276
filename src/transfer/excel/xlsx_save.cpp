// Writes the in-memory workbook as an .xlsx package: each sheet part streamed from the sheet's rows
// (sheet_part.h) and compressed on worker threads (deflate_pieces.h), the other parts from their own
// modules (package_parts.h), all into a zip file (zip_file.h) that takes the target's name only once it
// is complete and synced (book_file.h).

#include "transfer/excel/book_file.h"
#include "transfer/excel/deflate_pieces.h"
#include "transfer/excel/package_parts.h"
#include "transfer/excel/sheet_cells.h"
#include "transfer/excel/sheet_part.h"
#include "transfer/excel/workbook.h"
#include "transfer/excel/zip_file.h"

#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace darvick::transfer::excel {

namespace {

unsigned compressingThreads(const SaveOptions& o) {
    if (o.threads >= 0)
        return static_cast<unsigned>(o.threads);
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

struct BookStream {
    explicit BookStream(const SaveOptions& o) : options(o), deflater(compressingThreads(o), true) {}

    SaveOptions options;
    Deflater deflater; // outlives the parts whose pieces it compresses
    StyleTable styles;
    const Worksheet* sheet = nullptr; // the streamed sheet, once begun
    std::unique_ptr<SheetCells> cells;
    std::unique_ptr<SheetPart> part;
};

void BookStreamDeleter::operator()(BookStream* stream) const {
    delete stream;
}

void Worksheet::streamBroken() {
    book_->streamBroken_ = true;
}

void Worksheet::commitRows(std::uint32_t row) {
    BookStream* stream = book_->stream_.get();
    if (!stream || book_->streamBroken_ || book_->sheets_.front().get() != this || row <= committed_)
        return;
    // The sheet part lists links in row order as the rows come.
    if (!linksInOrder_) {
        streamBroken();
        return;
    }
    if (!stream->part) {
        stream->sheet = this;
        stream->cells = std::make_unique<SheetCells>(*this);
        stream->part =
            std::make_unique<SheetPart>(stream->deflater, stream->styles, stream->options.pieceBytes, true);
    }
    committed_ = row;
    stream->cells->feed(*stream->part, row);
    dropRows(row);
}

void Workbook::stream(std::size_t /*cellEstimate*/) {
    if (stream_ || streamBroken_)
        return;
    stream_.reset(new BookStream(options_));
}

std::string Workbook::save(const std::string& target) {
    // The rename would put the book in place of a pipe, a device or a socket of that name.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return "「" + target + "」は通常のファイルではありません";
    BookFile file;
    if (!file.open(target))
        return file.error();

    // A streamed first sheet is only good while it is still the first sheet and nothing has changed the
    // rows it holds.
    std::unique_ptr<BookStream, BookStreamDeleter> stream = std::move(stream_);
    const bool streamed = stream && !streamBroken_ && stream->part &&
                          sheets_.front().get() == stream->sheet && stream->sheet->linksInOrder_;
    if (!streamed) {
        // Rows already dropped cannot be written again.
        for (const auto& sheet : sheets_)
            if (sheet->dropFrom_ != 0 && sheet->droppedTo_ >= sheet->dropFrom_)
                return target + ": 書き出し済みの行が後から変更されました";
        stream.reset(new BookStream(options_));
    }
    BookStream& book = *stream;

    ZipFile zip(file.fd(), options_.zip64From);
    zip.add("[Content_Types].xml", contentTypesPart(sheets_.size()));
    zip.add("_rels/.rels", packageRelationshipsPart());
    std::vector<SheetEntry> entries;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<SheetPart>> parts;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const Worksheet& sheet = *sheets_[i];
        entries.push_back({sheet.name(), sheet.autoFilter()});
        names.push_back(sheet.name());
        if (i == 0 && streamed) {
            book.cells->finish(*book.part);
            book.part->endRows(book.cells->settings());
            parts.push_back(std::move(book.part));
            continue;
        }
        SheetCells cells(sheet);
        parts.push_back(
            std::make_unique<SheetPart>(book.deflater, book.styles, book.options.pieceBytes, i == 0));
        cells.finish(*parts.back());
        parts.back()->endRows(cells.settings());
    }
    for (std::size_t i = 0; i < parts.size() && zip.error() == 0; ++i) {
        parts[i]->complete();
        parts[i]->addTo(zip, i + 1);
        parts[i].reset();
    }
    zip.add("xl/_rels/workbook.xml.rels", workbookRelationshipsPart(sheets_.size()));
    zip.add("xl/workbook.xml", workbookPart(entries));
    zip.add("xl/styles.xml", stylesPart(book.styles));
    zip.add("xl/theme/theme1.xml", themePart());
    zip.add("docProps/app.xml", appPropertiesPart(names));
    zip.add("docProps/core.xml", corePropertiesPart(std::time(nullptr)));
    if (!zip.finish())
        return target + ": " + std::strerror(zip.error());
    if (!file.commit())
        return file.error();
    return {};
}

} // namespace darvick::transfer::excel
