#pragma once
// The file commands of the shared pop-up menu (time stamps, open-with, set search path) and the header
// click that starts level copy. They read and write the main window only through FileCommandHost, so
// the window implements that interface and tests supply a small fake.

#include "fileops/gui/prompts.h"

#include <QPointer>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace darvick {
class PathList;
}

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
};

class FileCommands {
public:
    // prompts defaults to the Qt message boxes, folder picker and desktop opener.
    explicit FileCommands(FileCommandHost& host, std::unique_ptr<FileOpsPrompts> prompts = nullptr);
    ~FileCommands();

    void FPropertySetExecute();
    void OpenWithExecute();
    void TreePathSetExecute();

    // The dialog once the command has made it; null before first use.
    TFrmFPrprty* dialog() const { return dialog_; }
    FileOpsPrompts& prompts() { return *prompts_; }

private:
    TFrmFPrprty& ensureDialog();
    // The search-list entry of grid row i when its cell in the focused column is the entry's own name.
    std::optional<std::string> ownEntryOfRow(int row, int column) const;
    void openOne(const std::string& path);

    FileCommandHost& host_;
    std::unique_ptr<FileOpsPrompts> prompts_;
    QPointer<TFrmFPrprty> dialog_;
};

} // namespace darvick::fileops
