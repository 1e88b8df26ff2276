#pragma once
// xl/worksheets/sheetN.xml and its relationships, streamed: the rows are compressed as they come, the
// part's head (which needs the whole sheet: its dimension, panes, outline depth and column widths) once
// the rows are done, and the part is then the head, the rows and the tail laid end to end.

#include "transfer/excel/deflate_pieces.h"
#include "transfer/excel/package_parts.h"
#include "transfer/excel/sheet_cells.h"

#include <cstdint>
#include <string>

namespace darvick::transfer::excel {

class ZipFile;

class SheetPart final : public RowSink {
public:
    // selected: the sheet the book opens on.
    SheetPart(Deflater& deflater, StyleTable& styles, std::size_t pieceBytes, bool selected);

    void rowLevel(std::uint32_t row0, int level) override;
    void cell(const SheetCell& cell) override;
    // The sheet has no more rows; the rest of the part follows from settings.
    void endRows(const SheetSettings& settings);
    // Writes the last row and the rest of the part. The cell looks of a book are numbered in the order
    // they are first used with every sheet's last row counted after all other rows of the book, as
    // spreadsheet writers that hold each sheet's current row until the book is closed number them: so
    // the book's sheets are all given their rows before any is completed, then completed in order.
    void complete();
    // Adds the completed part (sheet `number`, 1-based) and, when it has links, its relationships.
    void addTo(ZipFile& zip, std::size_t number) const;

private:
    struct HeldCell {
        std::uint32_t row0;
        std::uint16_t col0;
        CellKind kind;
        std::uint32_t style;
        std::size_t text, textSize, url, urlSize; // in held_
        double number;
    };
    void startRow(std::uint32_t row0, int level);
    void endRow();
    void write(const SheetCell& cell);
    void head();

    StyleTable* styles_;
    bool selected_;
    SheetSettings settings_;
    std::vector<HeldCell> rowCells_;
    std::string held_; // texts of the held row's cells
    DeflatedText head_, rows_, middle_, links_, end_, relationships_;
    std::int64_t row_ = -1; // the row being written, -1 before the first
    int rowLevel_ = 0;
    bool rowHasCells_ = false;
    std::uint32_t rowMin_ = UINT32_MAX, rowMax_ = 0, colMin_ = UINT32_MAX, colMax_ = 0; // 0-based
    int maxLevel_ = 0;
    std::size_t linkCount_ = 0;
};

} // namespace darvick::transfer::excel
