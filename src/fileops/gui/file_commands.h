#pragma once
// The file commands of the shared pop-up menu (time stamps, open-with, set search path) and the header
// click that starts level copy. They read and write the main window only through FileCommandHost, so
// the window implements that interface and tests supply a small fake.

#include "fileops/gui/prompts.h"
#include "fileops/level_copy.h"

#include <QPointer>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

class QDate;
class QTime;

namespace darvick {
class Grid;
class PathList;
struct SearchResult;
} // namespace darvick

namespace darvick::fileops {

class TFrmFPrprty;

// Selected grid cells: rows top..bottom (1-based data rows) and the focused cell's column.
struct GridSelectionRange {
    int top = 0, bottom = 0, column = 0;
};

// What TreePathSet writes: the path field, and the name and parent-folder fields when the path names
// an existing file or folder.
struct SearchPathFields {
    std::string path;
    std::optional<std::string> name, parent;
};

class FileCommandHost {
public:
    virtual ~FileCommandHost() = default;
    virtual QWidget* hostWindow() = 0;
    // ToDoKind: 1 the search tab, 2 the grid tab, anything else another tab.
    virtual int activeTab() const = 0;
    virtual const PathList& searchList() const = 0;
    virtual std::optional<std::size_t> searchSelection() const = 0;
    virtual std::optional<GridSelectionRange> gridSelection() const = 0;
    virtual std::string gridCell(int col, int row) const = 0;
    virtual void setStatus(const QString& text) = 0;
    virtual void setSearchPathFields(const SearchPathFields& fields) = 0;

    // Level copy. The grid and the walk's result it was made from (attribute records included).
    virtual const Grid& grid() const = 0;
    virtual const SearchResult& searchResult() const = 0;
    virtual bool LyCpyFlg() const = 0;
    virtual bool SelCpyFlg() const = 0;
    virtual void setSelCpyFlg(bool on) = 0;
    // Makes rows top..bottom of column col the grid's range selection.
    virtual void selectGridRange(int col, int top, int bottom) = 0;
    // The two location fields as they stood when the list was walked, and the stamp options read when
    // the copy starts (levelCopyOptionsFrom builds them from the controls). The search root itself is
    // the list's own (SearchResult::rootFolder).
    virtual LevelCopyOptions levelCopyOptions() const = 0;
    // Dst_Path: the last destination, ending with the separator.
    virtual std::string Dst_Path() const = 0;
    virtual void setDst_Path(const std::string& path) = 0;
};

// The copy options from the window's controls: ComboBox5, Edit3 (as walked), CheckBox10 (source
// stamps), CheckBox11 (fixed stamp) with DateTimePicker1 (date) and DateTimePicker2 (time of day).
LevelCopyOptions levelCopyOptionsFrom(const QString& pathField, const QString& parentField, bool sourceStamps,
                                      bool fixedStamp, const QDate& date, const QTime& time);

class FileCommands {
public:
    // prompts defaults to the Qt message boxes, folder picker and desktop opener.
    explicit FileCommands(FileCommandHost& host, std::unique_ptr<FileOpsPrompts> prompts = nullptr);
    ~FileCommands();

    void FPropertySetExecute();
    void OpenWithExecute();
    void TreePathSetExecute();
    // A click on header cell (ACol, ARow): the level copy of column ACol when the walk recorded sizes.
    void JvStringGrid1FixedCellClick(int ACol, int ARow);

    // The dialog once the command has made it; null before first use.
    TFrmFPrprty* dialog() const;
    FileOpsPrompts& prompts() { return *prompts_; }

private:
    TFrmFPrprty& ensureDialog();
    // The search-list entry of grid row i when its cell in the focused column is the entry's own name.
    std::optional<std::string> ownEntryOfRow(int row, int column) const;
    void openOne(const std::string& path);
    // Applies the dialog's settings to grid rows top..bottom without showing it, then says what failed.
    void runBatch(int top, int bottom, int column);
    void copyConfirmation(int column, int lastRow);
    void copyColumn(int column);

    FileCommandHost& host_;
    std::unique_ptr<FileOpsPrompts> prompts_;
    QPointer<TFrmFPrprty> dialog_;
};

} // namespace darvick::fileops
