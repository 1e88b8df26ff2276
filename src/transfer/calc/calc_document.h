#pragma once
// One spreadsheet document in the private office, seen through the few operations the sheet writer
// needs. Positions are 0-based (column, row), as the office takes them. Every call may throw CalcError;
// one of kind OfficeGone means the document is lost with its office.

#include "transfer/calc/text_import.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace darvick::calc {

struct UnoLink;
struct DocumentParts;

struct CellRect {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
};

// A sheet's distinct texts by column, with the characters they use: what fitting the columns to their
// texts needs from the sheet, gathered where the caller has the time (while the office loads it).
struct WidthTexts {
    std::vector<std::vector<std::string>> columns;
    std::vector<char32_t> chars; // each once
    bool ideographs = false;     // any that takes the office's East Asian font
    bool complexScripts = false; // any that takes its font for complex text layout
};
WidthTexts widthTextsOf(std::vector<std::vector<std::string>> columns);

class CalcDocument {
public:
    CalcDocument(std::shared_ptr<UnoLink> link, std::unique_ptr<DocumentParts> parts);
    ~CalcDocument();
    CalcDocument(const CalcDocument&) = delete;
    CalcDocument& operator=(const CalcDocument&) = delete;

    // Sheets. The current sheet is the one every cell operation below works on.
    int sheetCount();
    void useSheet(int index);
    // Inserts a sheet at index (it does not become current).
    void insertSheet(const std::string& name, int index);
    // Makes the current sheet the one the document shows.
    void activateCurrentSheet();
    bool hasSheet(const std::string& name);
    // Whether the sheet at index shows among the document's tabs.
    bool sheetVisible(int index);
    // The index of the sheet the document shows; -1 for a document without a view.
    int activeSheet();
    std::string sheetName();
    std::string sheetName(int index);
    // The office never refuses with an error: read the name back to see whether it was taken.
    void setSheetName(const std::string& name);

    // Writes texts into the rectangle that starts at (column, row): rows[i][j] goes to
    // (column + j, row + i). Every text becomes a text cell as it is ("123" and "=1" stay text); an
    // empty text leaves its cell empty. All rows must be equally long.
    void writeTexts(int column, int row, const std::vector<std::vector<std::string>>& rows);
    // Texts made ready for importTexts: the import file's contents are made here, on any thread, while
    // the office is still busy with the block before.
    struct TextBlock {
        std::vector<std::vector<std::string>> rows;
        std::string importData;
    };
    static TextBlock prepareTexts(std::vector<std::vector<std::string>> rows);
    // Writes like writeTexts, through the office's own text import into a work sheet and a copy from
    // there: the cell-by-cell path runs the office's number detection on every cell, which makes it
    // several times slower. The cells come out as text cells in the standard number format. Falls back to
    // writeTexts when the import cannot be used.
    void importTexts(int column, int row, const TextBlock& block);
    // After a load from a TextImportFile: the table's cells (r) become what importTexts makes them, and
    // the rows above the table lose the text format the import gave their columns.
    void settleImportedTable(const CellRect& r);
    std::string cellText(int column, int row);
    bool cellIsText(int column, int row);
    std::string cellFormula(int column, int row);
    void setCellText(int column, int row, std::string_view text);
    void setCellFormula(int column, int row, std::string_view formula);

    // Replaces the cell's content by a link field to url showing text.
    void setUrlField(int column, int row, std::string_view url, std::string_view text);
    // (url, text) of the first link field in the cell; both empty when there is none.
    std::pair<std::string, std::string> urlField(int column, int row);
    void setLinkLook(int column, int row, std::int32_t color, std::int16_t underline);
    // The same look on many cells ((column, row) pairs of the current sheet) in a few calls.
    void setLinkLook(const std::vector<std::pair<int, int>>& cells, std::int32_t color,
                     std::int16_t underline);
    // The texts of the cells of r, a row at a time, in one call; nullopt for a cell that holds no text.
    std::vector<std::vector<std::optional<std::string>>> cellTexts(const CellRect& r);
    struct CharLook {
        std::int32_t color = 0, underlineColor = 0;
        std::int16_t underline = 0;
    };
    CharLook charLook(int column, int row);

    // Lines in hundredths of a millimetre, colour as 0xRRGGBB; width 0 leaves that part unset.
    void setFrame(const CellRect& r, std::int32_t color, int outerWidth);
    void setInnerLines(const CellRect& r, std::int32_t color, int width);
    // setFrame, then setInnerLines, in one call; rightWidth >= 0 draws the right edge that wide instead.
    void setTableLines(const CellRect& r, std::int32_t color, int outerWidth, int innerWidth,
                       int rightWidth = -1);
    void setLeftLineOnly(const CellRect& r, std::int32_t color, int width);
    struct Borders {
        int top = 0, bottom = 0, left = 0, right = 0, horizontal = 0, vertical = 0; // line widths
        std::int32_t topColor = 0;
    };
    Borders borders(const CellRect& r);
    void clearContents(const CellRect& r, int flags);

    // Values of any kind into the rectangle at (column, row), in one call: numbers as number cells,
    // texts as text cells, empty values leave the cell empty. All rows equally long.
    struct Value {
        enum Kind { Empty, Number, Text } kind = Empty;
        double number = 0;
        std::string text;
    };
    void writeValues(int column, int row, const std::vector<std::vector<Value>>& rows);
    // The number format with this code (added to the document when it has none yet) on a range.
    void setNumberFormat(const CellRect& r, std::string_view code);
    // The number format of that key (0: the standard one) on a range.
    void setNumberFormatKey(const CellRect& r, std::int32_t key);
    // One more outline group level over rows first .. last of the current sheet.
    void groupRows(int first, int last);
    // Panes frozen left of column and above row on the current sheet; needs a document with a view.
    void freezeAt(int column, int row);
    // The current sheet's own filter range, with the filter buttons on its first row.
    void setAutoFilter(const CellRect& r);
    // The same on the sheets given (sheet index, range), without making them current.
    void setAutoFilters(const std::vector<std::pair<int, CellRect>>& ranges);

    void fitColumns(int first, int last);
    // Per sheet of the document: columns first .. last fitted, then columns 0 .. leading-1 as wide as
    // column first. A few calls per sheet, none of them making a sheet current.
    struct SheetFit {
        int sheet = 0, first = 0, last = -1, leading = 0;
    };
    void fitSheets(const std::vector<SheetFit>& fits);
    // The widths fitColumns would give, found from each column's distinct texts (texts.columns[k]: those
    // of column first + k) on the work sheet: a column's optimal width depends only on which texts it
    // holds, and the office's fit measures every cell. Only for columns of plain text cells.
    // digitsFolded: the caller kept only one digit-only text of each length (row numbers are as many
    // distinct texts as rows); checked here against the font, else the office fits the whole sheet.
    void fitColumnsTo(int first, const WidthTexts& texts, bool digitsFolded);
    // The width fitColumns gives a column holding only texts[k], for each k: measured on the work sheet,
    // which is removed again.
    std::vector<int> fittedWidths(const std::vector<std::string>& texts);
    // Removes the work sheet that importTexts and fitColumnsTo use; a no-op without one.
    void dropWorkSheet();
    int columnWidth(int column);
    // Columns first, first+1, ... get widths[0], widths[1], ...
    void setColumnWidths(int first, const std::vector<int>& widths);

    // While held, the office neither redraws, adjusts row heights nor records undo steps: bulk writes
    // then cost what the cells cost. Released before the document is shown or stored.
    void holdUpdates();
    void releaseUpdates();

    // Shows the document window and brings it to the front.
    void show();
    bool isModified();
    // Stores a copy as an OpenDocument spreadsheet. The path is a plain file path.
    void storeAsOds(const std::string& path);
    // Drops the document without saving.
    void close();

private:
    struct WorkSheet;
    WorkSheet& workSheet();
    bool importIntoWorkSheet(const std::string& data, int width, int height);
    void setAdjustHeight(bool enabled);
    void adjustHeightAgain() noexcept;
    std::optional<std::vector<int>> fitOnWorkSheet(const std::vector<std::vector<std::string>>& block);
    std::vector<std::string> digitProbes();
    void settleDigits(const std::vector<int>& widths);
    // Per column, the largest fitted width of the given texts; -1 for a column given none.
    std::vector<int> widestOnWorkSheet(const std::vector<std::vector<const std::string*>>& texts);
    // Measures what the estimates need and not yet known; with digits, whether digits are uniform too.
    void measureAdvances(const std::vector<char32_t>& chars, bool ideographs, bool complexScripts,
                         bool digits);
    double largestAdvance(char32_t c) const;
    // planeZero: largestAdvance of each code point below its size.
    double estimatedWidth(const std::string& text, const std::vector<double>& planeZero) const;

    std::shared_ptr<UnoLink> link_;
    std::unique_ptr<DocumentParts> parts_;
    int current_ = 0;
    bool held_ = false;
    std::unique_ptr<WorkSheet> work_;
    std::optional<bool> uniformDigits_;
    std::unordered_map<std::string, std::int32_t> formatKeys_; // number format code -> its key here
    // What a character adds to a text's width in the cell font (hundredths of a millimetre): on its own,
    // after an East Asian ideograph and after an Arabic letter (-1: not measured).
    struct Advance {
        double alone = -1, afterIdeograph = -1, afterArabic = -1;
    };
    std::unordered_map<char32_t, Advance> advances_;
    double margin_ = -1;          // what a fitted column adds to its widest text
    bool importUnusable_ = false; // the office refused the import once: the document keeps writing cells
};

} // namespace darvick::calc
