/*
 * Drives one spreadsheet document of the office over the UNO bridge. Each method wraps its office
 * work in overBridge on the shared link, and the slow ones pass kLongCallBound. Most methods act
 * on parts_->sheet, which useSheet replaces. Large text blocks take a detour through a hidden work
 * sheet: the text is written to a private file, pulled in by the office's text import through a
 * sheet link, then copied into place. Column widths can also be fitted on that sheet and read
 * back. Small blocks, and any block once the import has failed, are written instead in one
 * setDataArray call.
 */
#include "transfer/calc/calc_document.h"

#include "transfer/calc/uno_parts.h"
#include "transfer/utf8_text.h"

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/SheetLinkMode.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellRangesAccess.hpp>
#include <com/sun/star/sheet/XDatabaseRange.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetLinkable.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSheetOutline.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUnnamedDatabaseRanges.hpp>
#include <com/sun/star/sheet/XViewFreezable.hpp>
#include <com/sun/star/sheet/XViewPane.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/TableBorder.hpp>
#include <com/sun/star/table/TableOrientation.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextField.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace darvick::calc {

namespace {

// Fitting and storing a sheet of a million rows takes the office minutes on a slow machine.
constexpr std::chrono::milliseconds kLongCallBound{900000};

using css::uno::Any;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

Reference<css::beans::XPropertySet> props(const Reference<css::uno::XInterface>& x) {
    return Reference<css::beans::XPropertySet>(x, UNO_QUERY_THROW);
}

// A single line of the given width, carried only in the outer part; inner width and distance are
// zero.
css::table::BorderLine line(std::int32_t color, int width) {
    css::table::BorderLine l;
    l.Color = color;
    l.InnerLineWidth = 0;
    l.OuterLineWidth = static_cast<sal_Int16>(width);
    l.LineDistance = 0;
    return l;
}

OUString textImportOptions(int columns) {
    return toOU(textImportOptionsText(columns));
}

// Runs f when the scope ends, by return or by exception. It is used to switch the row-height
// adjustment back on after a block that turned it off.
template <class F> struct Finally {
    F f;
    ~Finally() { f(); }
};

// Writes rows as strings in one setDataArray call. The range's width comes from rows[0], so every
// row must have that many texts and rows must not be empty. Example: 3 rows of 2 texts at column
// 1, row 4 fill (1,4)..(2,6).
void putTexts(const Reference<css::sheet::XSpreadsheet>& sheet, int column, int row,
              const std::vector<std::vector<std::string>>& rows) {
    const int width = static_cast<int>(rows[0].size());
    Sequence<Sequence<Any>> data(static_cast<sal_Int32>(rows.size()));
    Sequence<Any>* out = data.getArray();
    for (const auto& r : rows) {
        Sequence<Any> line(width);
        Any* cells = line.getArray();
        for (int j = 0; j < width; ++j)
            cells[j] <<= toOU(r[static_cast<std::size_t>(j)]);
        *out++ = std::move(line);
    }
    auto range = sheet->getCellRangeByPosition(column, row, column + width - 1,
                                               row + static_cast<int>(rows.size()) - 1);
    Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
}

// Up to this many cells, a round on the work sheet is written in one call rather than imported.
constexpr std::size_t kDirectWorkCells = 20000;
// Clears values, dates, strings and formulas but not formatting, so a round on the work sheet
// removes only what an earlier round wrote.
constexpr sal_Int32 kClearContents = css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
                                     css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA;

// Runs work(column's properties, k) for columns first .. first+count-1. Each column is a few round
// trips to the office of its own, so a few threads keep several in flight.
template <class Work>
void forEachColumn(const Reference<css::table::XTableColumns>& all, int first, int count, Work work) {
    // Threads come from the column count, at 8 columns per thread, capped at 4 and at least 1.
    // Example: 20 columns gives ceil(20/8) = 3 threads, and thread r handles k = r, r+3, r+6 and
    // so on. With 0 columns there is one run that does nothing.
    constexpr int kThreads = 4, kColumnsPerThread = 8;
    const int threads = std::clamp((count + kColumnsPerThread - 1) / kColumnsPerThread, 1, kThreads);
    auto run = [&](int from) {
        for (int k = from; k < count; k += threads)
            work(props(Reference<css::uno::XInterface>(all->getByIndex(first + k), UNO_QUERY_THROW)), k);
    };
    std::vector<std::future<void>> others;
    for (int r = 1; r < threads; ++r)
        others.push_back(std::async(std::launch::async, run, r));
    run(0);
    // get() waits for each helper thread and rethrows anything its work threw, so a failure in any
    // column reaches the caller.
    for (auto& f : others)
        f.get();
}

// Reads the Width of columns 0..count-1 in parallel. Each thread writes only its own slots k, so
// the vector needs no lock.
std::vector<int> columnWidths(const Reference<css::table::XTableColumns>& all, int count) {
    std::vector<int> widths(static_cast<std::size_t>(count), 0);
    forEachColumn(all, 0, count, [&](const Reference<css::beans::XPropertySet>& column, int k) {
        sal_Int32 w = 0;
        column->getPropertyValue("Width") >>= w;
        widths[static_cast<std::size_t>(k)] = static_cast<int>(w);
    });
    return widths;
}

// The sheet's position among the document's sheets, taken from its own range address.
sal_Int16 sheetIndexOf(const Reference<css::sheet::XSpreadsheet>& sheet) {
    return Reference<css::sheet::XCellRangeAddressable>(sheet, UNO_QUERY_THROW)->getRangeAddress().Sheet;
}

} // namespace

// The sheet the imports land on, and the private folder of their files.
struct CalcDocument::WorkSheet {
    // A private folder inside the office's folder; it is removed once it is empty.
    std::string folder;
    // The import file, rewritten for every import round.
    std::string file;
    std::string name;
    Reference<css::sheet::XSpreadsheet> sheet;
    int rows = 0, columns = 0; // the block the last round left
    // The file is unlinked before the folder, because rmdir only removes an empty folder.
    ~WorkSheet() {
        if (!file.empty())
            ::unlink(file.c_str());
        if (!folder.empty())
            ::rmdir(folder.c_str());
    }
};

CalcDocument::CalcDocument(std::shared_ptr<UnoLink> link, std::unique_ptr<DocumentParts> parts)
    : link_(std::move(link)), parts_(std::move(parts)) {}

CalcDocument::~CalcDocument() = default;

// Made lazily on first use and then kept until dropWorkSheet. Every import and fitting round
// reuses the same sheet and file.
CalcDocument::WorkSheet& CalcDocument::workSheet() {
    if (work_)
        return *work_;
    auto work = std::make_unique<WorkSheet>();
    // Inside the office's own folder, which goes with the office however it ends.
    std::string folder = importFolderIn(link_->process.folder());
    work->folder = folder;
    work->file = folder + "/part.csv";
    overBridge(*link_, [&] {
        Reference<css::container::XIndexAccess> all(parts_->sheets, UNO_QUERY_THROW);
        // Appended after every sheet, so that no sheet the writers count on moves.
        std::string name = "darvick-work";
        // Tries darvick-work, then darvick-work-2, darvick-work-3 and so on until a name is free,
        // so the sheet never collides with a sheet of the user's.
        for (int n = 2; parts_->sheets->hasByName(toOU(name)); ++n)
            name = "darvick-work-" + std::to_string(n);
        parts_->sheets->insertNewByName(toOU(name), static_cast<sal_Int16>(all->getCount()));
        work->sheet.set(parts_->sheets->getByName(toOU(name)), UNO_QUERY_THROW);
        // The user watching the document fill never sees it among the tabs.
        props(work->sheet)->setPropertyValue("IsVisible", Any(false));
        work->name = name;
    });
    work_ = std::move(work);
    return *work_;
}

// work_ is moved out first, so the member is empty even if the removal throws. The local's
// destructor still deletes the file and folder.
void CalcDocument::dropWorkSheet() {
    if (!work_)
        return;
    std::unique_ptr<WorkSheet> work = std::move(work_);
    overBridge(*link_, [&] { parts_->sheets->removeByName(toOU(work->name)); });
}

// Turns the office's automatic row-height fitting on or off for the whole document.
void CalcDocument::setAdjustHeight(bool enabled) {
    overBridge(*link_,
               [&] { props(parts_->component)->setPropertyValue("IsAdjustHeightEnabled", Any(enabled)); });
}

// For the way out of a block that switched the row heights off; a failure there is reported by the
// next call, which cannot go on without the office either.
void CalcDocument::adjustHeightAgain() noexcept {
    try {
        setAdjustHeight(true);
    } catch (...) {
    }
}

// Builds the import file's text once from the rows and keeps it with them, so importTexts need not
// rebuild it.
CalcDocument::TextBlock CalcDocument::prepareTexts(std::vector<std::vector<std::string>> rows) {
    TextBlock block;
    block.rows = std::move(rows);
    block.importData = importDataOf(block.rows);
    return block;
}

// Fills the work sheet from (0, 0) with the import file data of width x height cells; false when the
// file could not be written.
bool CalcDocument::importIntoWorkSheet(const std::string& data, int width, int height) {
    WorkSheet& work = workSheet();
    ::unlink(work.file.c_str());
    int fd = ::open(work.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = writeWhole(fd, data);
    // A failed close counts as a failed write, since the data may not have reached the file.
    if (::close(fd) != 0)
        written = false;
    if (!written)
        return false;
    overBridge(
        *link_,
        [&] {
    // A sheet link is the one way to run the office's text import into an open document; the interface
    // is marked deprecated, without a successor for that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            Reference<css::sheet::XSheetLinkable> linkable(work.sheet, UNO_QUERY_THROW);
            linkable->link(toOU(fileUrlOf(work.file)), OUString(), toOU(kTextImportFilter),
                           textImportOptions(width), css::sheet::SheetLinkMode_VALUE);
            // Only the values stay: nothing in the document refers to the file afterwards.
            linkable->setLinkMode(css::sheet::SheetLinkMode_NONE);
#pragma GCC diagnostic pop
        },
        kLongCallBound);
    // The import marks its cells as text; cells written one by one keep the standard format. Text cells
    // need no new row heights for it, and working them out would cost more than the import.
    setAdjustHeight(false);
    // restore is declared only after setAdjustHeight(false) succeeded. The NumberFormat call below
    // runs with the heights off, and they are switched on again on every way out.
    Finally restore{[this] { adjustHeightAgain(); }};
    overBridge(*link_, [&] {
        props(work.sheet->getCellRangeByPosition(0, 0, width - 1, height - 1))
            ->setPropertyValue("NumberFormat", Any(sal_Int32(0)));
    });
    return true;
}

// The import path is tried first. A write failure, or any CalcError other than OfficeGone, falls
// back to writeTexts. Such a CalcError also sets importUnusable_, so later blocks of this document
// go straight to writeTexts.
void CalcDocument::importTexts(int column, int row, const TextBlock& block) {
    const auto& rows = block.rows;
    if (rows.empty() || rows[0].empty())
        return;
    if (!importUnusable_) {
        try {
            const int width = static_cast<int>(rows[0].size());
            // After this the work sheet holds the block from (0,0), and copyRange moves it to
            // (column, row) on the current sheet, formats included.
            if (importIntoWorkSheet(block.importData, width, static_cast<int>(rows.size()))) {
                setAdjustHeight(false);
                Finally restore{[this] { adjustHeightAgain(); }};
                overBridge(
                    *link_,
                    [&] {
                        css::table::CellAddress to;
                        to.Sheet = sheetIndexOf(parts_->sheet);
                        to.Column = column;
                        to.Row = row;
                        css::table::CellRangeAddress from;
                        from.Sheet = sheetIndexOf(work_->sheet);
                        from.StartColumn = 0;
                        from.StartRow = 0;
                        from.EndColumn = width - 1;
                        from.EndRow = static_cast<int>(rows.size()) - 1;
                        Reference<css::sheet::XCellRangeMovement>(parts_->sheet, UNO_QUERY_THROW)
                            ->copyRange(to, from);
                    },
                    kLongCallBound);
                return;
            }
        } catch (const CalcError& e) {
            // A gone office cannot take the direct write either, so that error is passed on rather
            // than turned into a fallback.
            if (e.kind == CalcError::Kind::OfficeGone)
                throw;
            importUnusable_ = true;
        }
    }
    writeTexts(column, row, rows);
}

// Used after documentFromText. It gives the table r the standard format and clears the hard
// formatting of the rows above it in the same columns. Example: r.top = 3 clears rows 0..2. With
// r.top = 0 nothing above is touched.
void CalcDocument::settleImportedTable(const CellRect& r) {
    setAdjustHeight(false);
    Finally restore{[this] { adjustHeightAgain(); }};
    overBridge(
        *link_,
        [&] {
            props(parts_->sheet->getCellRangeByPosition(r.left, r.top, r.right, r.bottom))
                ->setPropertyValue("NumberFormat", Any(sal_Int32(0)));
            if (r.top > 0)
                Reference<css::sheet::XSheetOperation>(
                    parts_->sheet->getCellRangeByPosition(r.left, 0, r.right, r.top - 1), UNO_QUERY_THROW)
                    ->clearContents(css::sheet::CellFlags::HARDATTR);
        },
        kLongCallBound);
}

int CalcDocument::sheetCount() {
    return overBridge(*link_, [&] {
        return static_cast<int>(
            Reference<css::container::XIndexAccess>(parts_->sheets, UNO_QUERY_THROW)->getCount());
    });
}

// current_ changes only after the office has returned the sheet, so a failed call leaves the old
// index and sheet in place.
void CalcDocument::useSheet(int index) {
    overBridge(*link_, [&] {
        Reference<css::container::XIndexAccess> all(parts_->sheets, UNO_QUERY_THROW);
        parts_->sheet.set(all->getByIndex(index), UNO_QUERY_THROW);
    });
    current_ = index;
}

void CalcDocument::insertSheet(const std::string& name, int index) {
    overBridge(*link_, [&] { parts_->sheets->insertNewByName(toOU(name), static_cast<sal_Int16>(index)); });
}

// Only a document with a view can show an active sheet; for the others this does nothing.
void CalcDocument::activateCurrentSheet() {
    overBridge(*link_, [&] {
        Reference<css::frame::XModel> model(parts_->component, UNO_QUERY_THROW);
        Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
        if (view.is()) // a document made only to be stored has no view
            view->setActiveSheet(parts_->sheet);
    });
}

// A sheet whose IsVisible cannot be read as a bool counts as visible.
bool CalcDocument::sheetVisible(int index) {
    return overBridge(*link_, [&] {
        Reference<css::container::XIndexAccess> all(parts_->sheets, UNO_QUERY_THROW);
        bool visible = true;
        props(Reference<css::uno::XInterface>(all->getByIndex(index), UNO_QUERY_THROW))
            ->getPropertyValue("IsVisible") >>= visible;
        return visible;
    });
}

// -1 when the document has no view, as with a document made only to be stored.
int CalcDocument::activeSheet() {
    return overBridge(*link_, [&] {
        Reference<css::frame::XModel> model(parts_->component, UNO_QUERY_THROW);
        Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
        return view.is() ? static_cast<int>(sheetIndexOf(view->getActiveSheet())) : -1;
    });
}

bool CalcDocument::hasSheet(const std::string& name) {
    return overBridge(*link_, [&] { return parts_->sheets->hasByName(toOU(name)) == sal_True; });
}

std::string CalcDocument::sheetName() {
    return overBridge(*link_, [&] {
        return toStd(Reference<css::container::XNamed>(parts_->sheet, UNO_QUERY_THROW)->getName());
    });
}

std::string CalcDocument::sheetName(int index) {
    return overBridge(*link_, [&] {
        Reference<css::container::XIndexAccess> all(parts_->sheets, UNO_QUERY_THROW);
        return toStd(Reference<css::container::XNamed>(all->getByIndex(index), UNO_QUERY_THROW)->getName());
    });
}

void CalcDocument::setSheetName(const std::string& name) {
    overBridge(*link_, [&] {
        Reference<css::container::XNamed>(parts_->sheet, UNO_QUERY_THROW)->setName(toOU(name));
    });
}

// Returns at once on no rows or an empty first row. The block's width comes from rows[0].
void CalcDocument::writeTexts(int column, int row, const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty() || rows[0].empty())
        return;
    overBridge(*link_, [&] {
        putTexts(parts_->sheet, column, row, rows);
        // As the import leaves them: the cells then look the same whichever way they came.
        props(parts_->sheet->getCellRangeByPosition(column, row,
                                                    column + static_cast<int>(rows[0].size()) - 1,
                                                    row + static_cast<int>(rows.size()) - 1))
            ->setPropertyValue("NumberFormat", Any(sal_Int32(0)));
    });
}

// The cell's whole text, as shown for a text cell.
std::string CalcDocument::cellText(int column, int row) {
    return overBridge(*link_, [&] {
        Reference<css::text::XText> text(parts_->sheet->getCellByPosition(column, row), UNO_QUERY_THROW);
        return toStd(text->getString());
    });
}

bool CalcDocument::cellIsText(int column, int row) {
    return overBridge(*link_, [&] {
        return parts_->sheet->getCellByPosition(column, row)->getType() == css::table::CellContentType_TEXT;
    });
}

std::string CalcDocument::cellFormula(int column, int row) {
    return overBridge(*link_,
                      [&] { return toStd(parts_->sheet->getCellByPosition(column, row)->getFormula()); });
}

void CalcDocument::setCellText(int column, int row, std::string_view text) {
    overBridge(*link_, [&] {
        Reference<css::text::XText>(parts_->sheet->getCellByPosition(column, row), UNO_QUERY_THROW)
            ->setString(toOU(text));
    });
}

void CalcDocument::setCellFormula(int column, int row, std::string_view formula) {
    overBridge(*link_, [&] { parts_->sheet->getCellByPosition(column, row)->setFormula(toOU(formula)); });
}

// Creates a URL text field, empties the cell, then inserts the field at a cursor in that empty
// text. The cell then holds just the field, shown as text.
void CalcDocument::setUrlField(int column, int row, std::string_view url, std::string_view text) {
    overBridge(*link_, [&] {
        Reference<css::text::XTextContent> field(
            parts_->factory->createInstance("com.sun.star.text.TextField.URL"), UNO_QUERY_THROW);
        auto fieldProps = props(field);
        fieldProps->setPropertyValue("URL", Any(toOU(url)));
        fieldProps->setPropertyValue("Representation", Any(toOU(text)));
        Reference<css::text::XText> cellText(parts_->sheet->getCellByPosition(column, row), UNO_QUERY_THROW);
        cellText->setString(OUString());
        cellText->insertTextContent(
            Reference<css::text::XTextRange>(cellText->createTextCursor(), UNO_QUERY_THROW), field, false);
    });
}

// Reads only the first field of the cell. A pair of empty strings means the cell holds no field.
std::pair<std::string, std::string> CalcDocument::urlField(int column, int row) {
    return overBridge(*link_, [&] {
        Reference<css::text::XTextFieldsSupplier> supplier(parts_->sheet->getCellByPosition(column, row),
                                                           UNO_QUERY_THROW);
        auto fields = supplier->getTextFields()->createEnumeration();
        if (!fields->hasMoreElements())
            return std::pair<std::string, std::string>{};
        auto field = props(Reference<css::uno::XInterface>(fields->nextElement(), UNO_QUERY_THROW));
        OUString url, text;
        field->getPropertyValue("URL") >>= url;
        field->getPropertyValue("Representation") >>= text;
        return std::pair{toStd(url), toStd(text)};
    });
}

void CalcDocument::setLinkLook(int column, int row, std::int32_t color, std::int16_t underline) {
    overBridge(*link_, [&] {
        auto cell = props(parts_->sheet->getCellByPosition(column, row));
        cell->setPropertyValue("CharColor", Any(static_cast<sal_Int32>(color)));
        cell->setPropertyValue("CharUnderline", Any(static_cast<sal_Int16>(underline)));
        cell->setPropertyValue("CharUnderlineColor", Any(static_cast<sal_Int32>(color)));
        cell->setPropertyValue("CharUnderlineHasColor", Any(true));
    });
}

// Sets the four character properties on many cells through a SheetCellRanges container of one-cell
// ranges. It sends at most 20000 cells per call; example: 45000 cells take 3 calls of 20000, 20000
// and 5000.
void CalcDocument::setLinkLook(const std::vector<std::pair<int, int>>& cells, std::int32_t color,
                               std::int16_t underline) {
    // Sorted, as a property list must be for the office.
    const auto names =
        seqOf<OUString>({"CharColor", "CharUnderline", "CharUnderlineColor", "CharUnderlineHasColor"});
    const auto values =
        seqOf<Any>({Any(static_cast<sal_Int32>(color)), Any(static_cast<sal_Int16>(underline)),
                    Any(static_cast<sal_Int32>(color)), Any(true)});
    constexpr std::size_t kCellsPerCall = 20000;
    for (std::size_t start = 0; start < cells.size(); start += kCellsPerCall) {
        const std::size_t n = std::min(kCellsPerCall, cells.size() - start);
        overBridge(*link_, [&] {
            const sal_Int16 sheet = sheetIndexOf(parts_->sheet);
            Sequence<css::table::CellRangeAddress> addresses(static_cast<sal_Int32>(n));
            auto* out = addresses.getArray();
            for (std::size_t k = 0; k < n; ++k) {
                // The pairs are (column, row), and each becomes a range from a cell to itself on
                // the current sheet.
                auto [column, row] = cells[start + k];
                out[k] = css::table::CellRangeAddress(sheet, column, row, column, row);
            }
            Reference<css::sheet::XSheetCellRangeContainer> ranges(
                parts_->factory->createInstance("com.sun.star.sheet.SheetCellRanges"), UNO_QUERY_THROW);
            // false: the ranges are kept as given rather than merged.
            ranges->addRangeAddresses(addresses, false);
            Reference<css::beans::XMultiPropertySet>(ranges, UNO_QUERY_THROW)
                ->setPropertyValues(names, values);
        });
    }
}

// One optional per cell of r, row by row. A cell whose data value is not a string, such as a
// number, gives nullopt.
std::vector<std::vector<std::optional<std::string>>> CalcDocument::cellTexts(const CellRect& r) {
    return overBridge(*link_, [&] {
        auto data =
            Reference<css::sheet::XCellRangeData>(
                parts_->sheet->getCellRangeByPosition(r.left, r.top, r.right, r.bottom), UNO_QUERY_THROW)
                ->getDataArray();
        std::vector<std::vector<std::optional<std::string>>> texts;
        texts.reserve(static_cast<std::size_t>(data.getLength()));
        for (const auto& line : data) {
            auto& row = texts.emplace_back();
            row.reserve(static_cast<std::size_t>(line.getLength()));
            for (const auto& cell : line) {
                OUString text;
                if (cell >>= text)
                    row.emplace_back(toStd(text));
                else
                    row.emplace_back();
            }
        }
        return texts;
    });
}

// Properties the office cannot return as the field's type leave that field of CharLook at its
// default.
CalcDocument::CharLook CalcDocument::charLook(int column, int row) {
    return overBridge(*link_, [&] {
        auto cell = props(parts_->sheet->getCellByPosition(column, row));
        CharLook look;
        cell->getPropertyValue("CharColor") >>= look.color;
        cell->getPropertyValue("CharUnderline") >>= look.underline;
        cell->getPropertyValue("CharUnderlineColor") >>= look.underlineColor;
        return look;
    });
}

namespace {

// A default TableBorder marks every part as not valid, and the office leaves such parts as they
// are. Only the parts that edit marks valid are changed on r.
template <class Edit> void editBorder(UnoLink& link, DocumentParts& parts, const CellRect& r, Edit&& edit) {
    overBridge(link, [&] {
        auto range = props(parts.sheet->getCellRangeByPosition(r.left, r.top, r.right, r.bottom));
        css::table::TableBorder border; // every part not valid: untouched
        edit(border);
        range->setPropertyValue("TableBorder", Any(border));
    });
}

} // namespace

void CalcDocument::setFrame(const CellRect& r, std::int32_t color, int outerWidth) {
    editBorder(*link_, *parts_, r, [&](css::table::TableBorder& b) {
        b.TopLine = b.BottomLine = b.LeftLine = b.RightLine = line(color, outerWidth);
        b.IsTopLineValid = b.IsBottomLineValid = b.IsLeftLineValid = b.IsRightLineValid = true;
    });
}

void CalcDocument::setInnerLines(const CellRect& r, std::int32_t color, int width) {
    editBorder(*link_, *parts_, r, [&](css::table::TableBorder& b) {
        b.HorizontalLine = b.VerticalLine = line(color, width);
        b.IsHorizontalLineValid = b.IsVerticalLineValid = true;
    });
}

// A negative rightWidth gives the right edge the outer width, like the other three edges.
void CalcDocument::setTableLines(const CellRect& r, std::int32_t color, int outerWidth, int innerWidth,
                                 int rightWidth) {
    editBorder(*link_, *parts_, r, [&](css::table::TableBorder& b) {
        b.TopLine = b.BottomLine = b.LeftLine = line(color, outerWidth);
        b.RightLine = line(color, rightWidth >= 0 ? rightWidth : outerWidth);
        b.IsTopLineValid = b.IsBottomLineValid = b.IsLeftLineValid = b.IsRightLineValid = true;
        b.HorizontalLine = b.VerticalLine = line(color, innerWidth);
        b.IsHorizontalLineValid = b.IsVerticalLineValid = true;
    });
}

void CalcDocument::setLeftLineOnly(const CellRect& r, std::int32_t color, int width) {
    editBorder(*link_, *parts_, r, [&](css::table::TableBorder& b) {
        b.LeftLine = line(color, width);
        b.IsLeftLineValid = true;
    });
}

// A width of -1 means the office marked that part not valid for r. topColor is read even then.
CalcDocument::Borders CalcDocument::borders(const CellRect& r) {
    return overBridge(*link_, [&] {
        auto range = props(parts_->sheet->getCellRangeByPosition(r.left, r.top, r.right, r.bottom));
        css::table::TableBorder b;
        range->getPropertyValue("TableBorder") >>= b;
        auto width = [](bool valid, const css::table::BorderLine& l) {
            return valid ? int(l.OuterLineWidth) : -1;
        };
        Borders out;
        out.top = width(b.IsTopLineValid, b.TopLine);
        out.bottom = width(b.IsBottomLineValid, b.BottomLine);
        out.left = width(b.IsLeftLineValid, b.LeftLine);
        out.right = width(b.IsRightLineValid, b.RightLine);
        out.horizontal = width(b.IsHorizontalLineValid, b.HorizontalLine);
        out.vertical = width(b.IsVerticalLineValid, b.VerticalLine);
        out.topColor = b.TopLine.Color;
        return out;
    });
}

void CalcDocument::clearContents(const CellRect& r, int flags) {
    overBridge(*link_, [&] {
        Reference<css::sheet::XSheetOperation>(
            parts_->sheet->getCellRangeByPosition(r.left, r.top, r.right, r.bottom), UNO_QUERY_THROW)
            ->clearContents(flags);
    });
}

// Number values go in as doubles and text as strings; every other kind becomes an empty string, so
// the cell stays empty. The range's width comes from rows[0], so all rows must match it.
void CalcDocument::writeValues(int column, int row, const std::vector<std::vector<Value>>& rows) {
    if (rows.empty() || rows[0].empty())
        return;
    overBridge(*link_, [&] {
        Sequence<Sequence<Any>> data(static_cast<sal_Int32>(rows.size()));
        auto* out = data.getArray();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Sequence<Any> line(static_cast<sal_Int32>(rows[i].size()));
            auto* cells = line.getArray();
            for (std::size_t j = 0; j < rows[i].size(); ++j) {
                // A void value would become the office's "not available" error, not an empty cell.
                const Value& v = rows[i][j];
                if (v.kind == Value::Number)
                    cells[j] <<= v.number;
                else
                    cells[j] <<= v.kind == Value::Text ? toOU(v.text) : OUString();
            }
            out[i] = line;
        }
        const int right = column + static_cast<int>(rows[0].size()) - 1;
        const int bottom = row + static_cast<int>(rows.size()) - 1;
        Reference<css::sheet::XCellRangeData>(
            parts_->sheet->getCellRangeByPosition(column, row, right, bottom), UNO_QUERY_THROW)
            ->setDataArray(data);
    });
}

// formatKeys_ maps a format code to its key for this document. A code is asked of the office only
// once: queried first, and added as a new format when unknown. -1 marks a code not yet in the map.
void CalcDocument::setNumberFormat(const CellRect& r, std::string_view code) {
    overBridge(*link_, [&] {
        // Looked up once per document: each sheet asks for the same few codes.
        auto known = formatKeys_.find(std::string(code));
        sal_Int32 key = known != formatKeys_.end() ? known->second : -1;
        if (key < 0) {
            Reference<css::util::XNumberFormatsSupplier> supplier(parts_->component, UNO_QUERY_THROW);
            Reference<css::util::XNumberFormats> formats = supplier->getNumberFormats();
            // The codes are read in the English notation, which every locale's office understands.
            css::lang::Locale english("en", "US", "");
            OUString text = toOU(code);
            key = formats->queryKey(text, english, false);
            if (key < 0)
                key = formats->addNew(text, english);
            formatKeys_.emplace(std::string(code), key);
        }
        props(parts_->sheet->getCellRangeByPosition(r.left, r.top, r.right, r.bottom))
            ->setPropertyValue("NumberFormat", Any(key));
    });
}

void CalcDocument::setNumberFormatKey(const CellRect& r, std::int32_t key) {
    overBridge(*link_, [&] {
        props(parts_->sheet->getCellRangeByPosition(r.left, r.top, r.right, r.bottom))
            ->setPropertyValue("NumberFormat", Any(static_cast<sal_Int32>(key)));
    });
}

// The rows first..last, inclusive, become one outline group on the sheet numbered current_. The
// column part of the range does not matter for a row group.
void CalcDocument::groupRows(int first, int last) {
    overBridge(*link_, [&] {
        css::table::CellRangeAddress range;
        range.Sheet = static_cast<sal_Int16>(current_);
        range.StartColumn = 0;
        range.EndColumn = 0;
        range.StartRow = first;
        range.EndRow = last;
        Reference<css::sheet::XSheetOutline>(parts_->sheet, UNO_QUERY_THROW)
            ->group(range, css::table::TableOrientation_ROWS);
    });
}

// The sheet must be made active first, because the view freezes the sheet it shows.
void CalcDocument::freezeAt(int column, int row) {
    overBridge(*link_, [&] {
        Reference<css::frame::XModel> model(parts_->component, UNO_QUERY_THROW);
        Reference<css::sheet::XViewFreezable> view(model->getCurrentController(), UNO_QUERY);
        if (!view.is()) // a document made only to be stored has no view to freeze
            return;
        Reference<css::sheet::XSpreadsheetView>(view, UNO_QUERY_THROW)->setActiveSheet(parts_->sheet);
        // The office freezes at the column and row it shows there now: scrolled away from the top left,
        // the frozen pane would stand in front of the columns right of it.
        Reference<css::sheet::XViewPane> pane(view, UNO_QUERY);
        if (pane.is()) {
            pane->setFirstVisibleColumn(0);
            pane->setFirstVisibleRow(0);
        }
        view->freezeAtPosition(column, row);
    });
}

void CalcDocument::setAutoFilter(const CellRect& r) {
    setAutoFilters({{current_, r}});
}

// Each entry is (sheet index, range). A sheet's unnamed database range is set to the range and
// gets an AutoFilter. A second entry for the same sheet sets that sheet's unnamed range again.
void CalcDocument::setAutoFilters(const std::vector<std::pair<int, CellRect>>& ranges) {
    if (ranges.empty())
        return;
    overBridge(*link_, [&] {
        Reference<css::sheet::XUnnamedDatabaseRanges> all(
            props(parts_->component)->getPropertyValue("UnnamedDatabaseRanges"), UNO_QUERY_THROW);
        for (const auto& [sheet, r] : ranges) {
            css::table::CellRangeAddress range;
            range.Sheet = static_cast<sal_Int16>(sheet);
            range.StartColumn = r.left;
            range.StartRow = r.top;
            range.EndColumn = r.right;
            range.EndRow = r.bottom;
            all->setByTable(range);
            props(Reference<css::uno::XInterface>(all->getByTable(range.Sheet), UNO_QUERY_THROW))
                ->setPropertyValue("AutoFilter", Any(true));
        }
    });
}

// Columns first..last, inclusive, get their optimal width; row 0 is only the way to reach them.
void CalcDocument::fitColumns(int first, int last) {
    overBridge(
        *link_,
        [&] {
            Reference<css::table::XColumnRowRange> range(
                parts_->sheet->getCellRangeByPosition(first, 0, last, 0), UNO_QUERY_THROW);
            props(range->getColumns())->setPropertyValue("OptimalWidth", Any(true));
        },
        kLongCallBound);
}

// For each fit, columns first..last on that sheet get their optimal width, and a fit with last <
// first is skipped. When leading > 0, columns 0..leading-1 then take the fitted width of column
// first. Example: first = 3 and leading = 3 give columns 0..2 the width of column 3.
void CalcDocument::fitSheets(const std::vector<SheetFit>& fits) {
    overBridge(
        *link_,
        [&] {
            Reference<css::sheet::XCellRangesAccess> access(parts_->sheets, UNO_QUERY_THROW);
            for (const SheetFit& f : fits) {
                if (f.last < f.first)
                    continue;
                Reference<css::table::XColumnRowRange> range(
                    access->getCellRangeByPosition(f.first, 0, f.last, 0, f.sheet), UNO_QUERY_THROW);
                Reference<css::table::XTableColumns> columns = range->getColumns();
                props(columns)->setPropertyValue("OptimalWidth", Any(true));
                if (f.leading <= 0)
                    continue;
                sal_Int32 w = 0;
                props(Reference<css::uno::XInterface>(columns->getByIndex(0), UNO_QUERY_THROW))
                    ->getPropertyValue("Width") >>= w;
                Reference<css::table::XColumnRowRange> lead(
                    access->getCellRangeByPosition(0, 0, f.leading - 1, 0, f.sheet), UNO_QUERY_THROW);
                props(lead->getColumns())->setPropertyValue("Width", Any(w));
            }
        },
        kLongCallBound);
}

// The fitted widths of the work sheet's first columns after it took block (rows of equal length);
// nullopt when the import file could not be written.
std::optional<std::vector<int>>
CalcDocument::fitOnWorkSheet(const std::vector<std::vector<std::string>>& block) {
    // block must be non-empty with a non-empty first row and rows of equal length; columns and
    // rows come from block[0] and block.size().
    const int columns = static_cast<int>(block[0].size());
    const int rows = static_cast<int>(block.size());
    // Example: one row of 1000 texts is 1000 cells, at most kDirectWorkCells, so it goes in
    // directly. 300 rows of 100 texts are 30000 cells and take the import.
    if (block.size() * block[0].size() <= kDirectWorkCells) {
        // A few texts go in one call: an import costs a file and a sheet link whatever it holds.
        std::vector<std::vector<std::string>> valid(block.size());
        for (std::size_t i = 0; i < block.size(); ++i) {
            valid[i].reserve(block[i].size());
            for (const std::string& text : block[i])
                valid[i].push_back(transfer::validUtf8(text));
        }
        // The work sheet is made before the heights are switched off and before the lambda below
        // uses it.
        WorkSheet& work = workSheet();
        setAdjustHeight(false);
        Finally restore{[this] { adjustHeightAgain(); }};
        overBridge(*link_, [&] {
            // What an earlier round left must not widen these columns.
            if (work.rows > 0)
                Reference<css::sheet::XSheetOperation>(
                    work.sheet->getCellRangeByPosition(0, 0, work.columns - 1, work.rows - 1),
                    UNO_QUERY_THROW)
                    ->clearContents(kClearContents);
            putTexts(work.sheet, 0, 0, valid);
        });
    } else if (!importIntoWorkSheet(importDataOf(block), columns, rows)) {
        return std::nullopt;
    }
    // The import replaces the whole sheet, the direct way only the cells it writes.
    work_->rows = rows;
    work_->columns = columns;
    return overBridge(
        *link_,
        [&] {
            Reference<css::table::XColumnRowRange> range(
                work_->sheet->getCellRangeByPosition(0, 0, columns - 1, 0), UNO_QUERY_THROW);
            // Only columns 0..columns-1 are fitted and read back; widths further right on the work
            // sheet are not looked at.
            props(range->getColumns())->setPropertyValue("OptimalWidth", Any(true));
            return columnWidths(
                Reference<css::table::XColumnRowRange>(work_->sheet, UNO_QUERY_THROW)->getColumns(), columns);
        },
        kLongCallBound);
}

// Fits the texts in rounds of up to 1000 on one row of the work sheet and joins the widths in
// order. Example: 2500 texts take rounds of 1000, 1000 and 500. The work sheet is then dropped; on
// a throw it stays until dropWorkSheet or the document goes.
std::vector<int> CalcDocument::fittedWidths(const std::vector<std::string>& texts) {
    std::vector<int> widths;
    for (std::size_t start = 0; start < texts.size(); start += 1000) {
        std::vector<std::vector<std::string>> row(1);
        row[0].assign(texts.begin() + static_cast<std::ptrdiff_t>(start),
                      texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), start + 1000)));
        auto part = fitOnWorkSheet(row);
        // A missing result means the import file could not be written, which this turns into a
        // CalcError.
        if (!part)
            throw CalcError(CalcError::Kind::Other, kWorkFileText);
        widths.insert(widths.end(), part->begin(), part->end());
    }
    dropWorkSheet();
    return widths;
}

int CalcDocument::columnWidth(int column) {
    return overBridge(*link_, [&] {
        Reference<css::table::XColumnRowRange> range(parts_->sheet, UNO_QUERY_THROW);
        sal_Int32 w = 0;
        props(Reference<css::uno::XInterface>(range->getColumns()->getByIndex(column), UNO_QUERY_THROW))
            ->getPropertyValue("Width") >>= w;
        return static_cast<int>(w);
    });
}

// widths[k] goes to column first + k, set over up to 4 threads.
void CalcDocument::setColumnWidths(int first, const std::vector<int>& widths) {
    overBridge(*link_, [&] {
        forEachColumn(Reference<css::table::XColumnRowRange>(parts_->sheet, UNO_QUERY_THROW)->getColumns(),
                      first, static_cast<int>(widths.size()),
                      [&](const Reference<css::beans::XPropertySet>& column, int k) {
                          column->setPropertyValue(
                              "Width", Any(static_cast<sal_Int32>(widths[static_cast<std::size_t>(k)])));
                      });
    });
}

// Locks the controllers, adds an action lock and locks the undo manager, so bulk edits neither
// redraw nor pile up undo steps. held_ makes a second call do nothing until releaseUpdates.
void CalcDocument::holdUpdates() {
    if (held_)
        return;
    overBridge(*link_, [&] {
        Reference<css::frame::XModel>(parts_->component, UNO_QUERY_THROW)->lockControllers();
        Reference<css::document::XActionLockable>(parts_->component, UNO_QUERY_THROW)->addActionLock();
        Reference<css::document::XUndoManagerSupplier>(parts_->component, UNO_QUERY_THROW)
            ->getUndoManager()
            ->lock();
    });
    held_ = true;
}

// held_ is cleared before the office is asked, so a failed release is not tried again. The locks
// come off in the reverse order of holdUpdates, with the long bound because the office may catch
// up on deferred work here.
void CalcDocument::releaseUpdates() {
    if (!held_)
        return;
    held_ = false;
    overBridge(
        *link_,
        [&] {
            Reference<css::document::XUndoManagerSupplier>(parts_->component, UNO_QUERY_THROW)
                ->getUndoManager()
                ->unlock();
            Reference<css::document::XActionLockable>(parts_->component, UNO_QUERY_THROW)->removeActionLock();
            Reference<css::frame::XModel>(parts_->component, UNO_QUERY_THROW)->unlockControllers();
        },
        kLongCallBound);
}

// Needs a document with a frame. The window is made visible unless it is known to be visible
// already, then brought to the front where the window offers that.
void CalcDocument::show() {
    overBridge(*link_, [&] {
        Reference<css::frame::XModel> model(parts_->component, UNO_QUERY_THROW);
        auto window = model->getCurrentController()->getFrame()->getContainerWindow();
        Reference<css::awt::XWindow2> w2(window, UNO_QUERY);
        if (!w2.is() || !w2->isVisible())
            window->setVisible(true);
        Reference<css::awt::XTopWindow> top(window, UNO_QUERY);
        if (top.is())
            top->toFront();
    });
}

bool CalcDocument::isModified() {
    return overBridge(*link_, [&] {
        return Reference<css::util::XModifiable>(parts_->component, UNO_QUERY_THROW)->isModified() ==
               sal_True;
    });
}

// Stores with the calc8 filter and overwrites a file at path. storeToURL writes a copy, so the
// document keeps no file name.
void CalcDocument::storeAsOds(const std::string& path) {
    overBridge(
        *link_,
        [&] {
            css::beans::PropertyValue filter, overwrite;
            filter.Name = "FilterName";
            filter.Value <<= OUString("calc8");
            overwrite.Name = "Overwrite";
            overwrite.Value <<= true;
            auto args = seqOf<css::beans::PropertyValue>({filter, overwrite});
            Reference<css::frame::XStorable>(parts_->component, UNO_QUERY_THROW)
                ->storeToURL(toOU(fileUrlOf(path)), args);
        },
        kLongCallBound);
}

// close(true) hands ownership to a party that vetoes the close; on a veto the document is disposed
// instead.
void CalcDocument::close() {
    overBridge(*link_, [&] {
        try {
            Reference<css::util::XCloseable>(parts_->component, UNO_QUERY_THROW)->close(true);
        } catch (const css::util::CloseVetoException&) {
            parts_->component->dispose();
        }
    });
}

} // namespace darvick::calc
