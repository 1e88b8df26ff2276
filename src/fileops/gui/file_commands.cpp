/*
 * Runs the file commands of two tabs. Tab 1 acts on the single selected search list entry; tab 2
 * acts on a selected grid column range, where ownEntryOfRow maps a grid row to its search list
 * entry. The timestamp command fills a dialog that is created on first use, one row at a time, and
 * can hand the remaining rows to runBatch. The column copy runs from copyConfirmation through
 * copyColumn to runLevelCopy. Every question and message goes through prompts_.
 */
#include "fileops/gui/file_commands.h"

#include "explore/path_list.h"
#include "fileops/gui/copy_runner.h"
#include "fileops/gui/stamp_batch.h"
#include "fileops/gui/time_stamp_dialog.h"
#include "fileops/time_stamp.h"
#include "grid/grid.h"
#include "platform/dir_listing.h"
#include "platform/path_rules.h"

#include <QDate>
#include <QFile>
#include <QStringList>
#include <QTime>
#include <cstring>
#include <vector>

namespace darvick::fileops {

// A null prompts argument falls back to makeQtPrompts, so prompts_ is never null afterwards.
FileCommands::FileCommands(FileCommandHost& host, std::unique_ptr<FileOpsPrompts> prompts)
    : host_(host), prompts_(prompts ? std::move(prompts) : makeQtPrompts()) {}

FileCommands::~FileCommands() {
    // A dialog with a parent is deleted by Qt along with that parent, so only one left without a
    // parent is deleted here.
    if (dialog_ && !dialog_->parent())
        delete dialog_.data();
}

TFrmFPrprty* FileCommands::dialog() const {
    return dialog_;
}

TFrmFPrprty& FileCommands::ensureDialog() {
    // The dialog is made on first use, and its statusText is forwarded to the host's status line;
    // the dialog is the connection's context, so the forwarding ends when the dialog is destroyed.
    if (!dialog_) {
        dialog_ = new TFrmFPrprty(*prompts_, host_.hostWindow());
        QObject::connect(dialog_, &TFrmFPrprty::statusText, dialog_,
                         [this](const QString& text) { host_.setStatus(text); });
    }
    return *dialog_;
}

std::optional<std::string> FileCommands::ownEntryOfRow(int row, int column) const {
    const PathList& list = host_.searchList();
    // Grid rows are 1-based and row r maps to list entry r-1, so row 1 gives entry 0. The result
    // is nullopt for row 0, a row past the list, or a cell that differs from the entry's last
    // component.
    if (row < 1 || static_cast<std::size_t>(row) > list.size())
        return std::nullopt;
    std::string_view entry = list[static_cast<std::size_t>(row) - 1];
    if (paths::lastComponent(entry) != host_.gridCell(column, row))
        return std::nullopt;
    return std::string(entry);
}

void FileCommands::FPropertySetExecute() {
    const int tab = host_.activeTab();
    if (tab == 1) {
        if (auto sel = host_.searchSelection(); sel && *sel < host_.searchList().size())
            ensureDialog().fill(std::string(host_.searchList()[*sel]), 0, false);
    } else if (tab == 2) {
        if (auto sel = host_.gridSelection()) {
            // k counts the entries filled so far and is passed to fill as the entry's index.
            int k = 0;
            for (int i = sel->top; i <= sel->bottom; ++i) {
                auto entry = ownEntryOfRow(i, sel->column);
                if (!entry)
                    break;
                if (!ensureDialog().fill(*entry, k, false))
                    break;
                ++k;
                // The selection is read again after each fill, and the question is asked only
                // while rows remain below i.
                auto now = host_.gridSelection();
                if (!now || i >= now->bottom)
                    continue;
                const PathList& list = host_.searchList();
                // List index i is the entry of grid row i+1, the next row to be handled.
                QString next = static_cast<std::size_t>(i) < list.size()
                                   ? QString::fromUtf8(list[static_cast<std::size_t>(i)])
                                   : QString();
                QString text = QStringLiteral("選択カラムデータ\r\n") + next + QStringLiteral("\r\n") +
                               QStringLiteral(" を設定します") + QStringLiteral("\r\n") +
                               QStringLiteral("以降選択範囲を一括処理しますか? ") + QStringLiteral("\r\n") +
                               QStringLiteral("[はい]:一括処理") + QStringLiteral("\r\n") +
                               QStringLiteral("[いいえ]：確認処理") + QStringLiteral("\r\n") +
                               QStringLiteral("[キャンセル]：処理終了");
                // Yes hands rows i+1 through bottom to runBatch, No goes on one row at a time, and
                // Cancel (also the default) stops.
                Answer a = prompts_->ask(host_.hostWindow(), text, true, Answer::Cancel);
                if (a == Answer::Cancel)
                    break;
                if (a == Answer::Yes) {
                    runBatch(i + 1, sel->bottom, sel->column);
                    break;
                }
            }
        }
    } else {
        return;
    }
    // Reached only from tabs 1 and 2; other tabs return above without touching the dialog.
    if (dialog_)
        dialog_->close();
}

void FileCommands::runBatch(int top, int bottom, int column) {
    // The rows up to the first whose cell is not its entry's own name, where the command ends.
    std::vector<std::string> paths;
    // Rows 5 to 9 with row 7 not its own entry give paths for rows 5 and 6 only.
    for (int i = top; i <= bottom; ++i) {
        auto entry = ownEntryOfRow(i, column);
        if (!entry)
            break;
        paths.push_back(std::move(*entry));
    }
    if (paths.empty())
        return;
    TFrmFPrprty& d = ensureDialog();
    // Nothing is stamped unless the dialog has at least one kind checked.
    if (!d.anyKindChecked()) {
        prompts_->message(host_.hostWindow(), QStringLiteral("変更する日時にチェックを入れてください"));
        return;
    }
    const StampBatchResult r = runStampBatch(host_.hostWindow(), paths, d.request());
    const auto path = [](const std::string& p) { return QString::fromUtf8(p); };
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };

    QStringList report;
    if (r.failed > 0)
        report << QStringLiteral("一括処理の %1 件中 %2 件はタイムスタンプを変更できませんでした")
                      .arg(r.handled)
                      .arg(r.failed)
               << QStringLiteral("最初のファイル：") + path(r.firstFailed) << reason(r.firstError);
    if (r.shotMissing > 0)
        report << QStringLiteral("撮影日時が取得できなかったファイル：%1 件").arg(r.shotMissing);
    if (r.stopped)
        report << QStringLiteral("一括処理を中止しました（%1 件中 %2 件を処理）")
                      .arg(paths.size())
                      .arg(r.handled);
    if (!r.unreadable.empty())
        report << QStringLiteral("タイムスタンプが読めないファイルで一括処理を終えました（%1 件を処理）")
                      .arg(r.handled)
               << path(r.unreadable) << reason(r.unreadableError);

    QString status;
    // The status takes the first case that applies, in this order: failures, a stop, an unreadable
    // file, and finally only missing shot dates; an empty report names the last path.
    if (report.isEmpty())
        status = QStringLiteral("タイムスタンプを変更しました -- ") + path(paths.back());
    else if (r.failed > 0)
        status = QStringLiteral("%1（%2 件中 %3 件）")
                     .arg(QString::fromUtf8(kStampFailedText))
                     .arg(r.handled)
                     .arg(r.failed);
    else if (r.stopped)
        status = QStringLiteral("タイムスタンプの一括処理を中止しました（%1 件中 %2 件を処理）")
                     .arg(paths.size())
                     .arg(r.handled);
    else if (!r.unreadable.empty())
        status = QStringLiteral("%1 -- %2").arg(QString::fromUtf8(kStampFailedText), path(r.unreadable));
    else
        status = QStringLiteral("タイムスタンプを変更しました（撮影日時が取得できなかったファイル：%1 件）")
                     .arg(r.shotMissing);
    host_.setStatus(status);
    // Failures or an unreadable file give an error box; otherwise a report is shown as a message
    // only when the batch was not stopped, so a stop is reported in the status alone.
    if (r.failed > 0 || !r.unreadable.empty())
        prompts_->error(host_.hostWindow(), report.join(QStringLiteral("\r\n")));
    else if (!report.isEmpty() && !r.stopped)
        prompts_->message(host_.hostWindow(), report.join(QStringLiteral("\r\n")));
}

void FileCommands::openOne(const std::string& path) {
    // A failed open is reported for that entry alone; the caller's loop goes on.
    if (!prompts_->open(path))
        prompts_->message(host_.hostWindow(), QStringLiteral("プログラムが起動できませんでした"));
}

void FileCommands::OpenWithExecute() {
    host_.setStatus(QString());
    const int tab = host_.activeTab();
    if (tab == 1) {
        if (auto sel = host_.searchSelection(); sel && *sel < host_.searchList().size())
            openOne(std::string(host_.searchList()[*sel]));
    } else if (tab == 2) {
        auto sel = host_.gridSelection();
        if (!sel)
            return;
        // Each own-entry row is opened from the top down; after each, while rows remain below i in
        // the current selection, any answer but Yes (the default) ends the command.
        for (int i = sel->top; i <= sel->bottom; ++i) {
            auto entry = ownEntryOfRow(i, sel->column);
            if (!entry)
                return;
            openOne(*entry);
            auto now = host_.gridSelection();
            if (now && i < now->bottom &&
                prompts_->ask(host_.hostWindow(), QStringLiteral("引続き選択カラムデータを開きますか?"),
                              false, Answer::Yes) != Answer::Yes)
                return;
        }
    }
}

void FileCommands::TreePathSetExecute() {
    host_.setStatus(QString());
    if (host_.activeTab() != 1)
        return;
    auto sel = host_.searchSelection();
    if (!sel || *sel >= host_.searchList().size())
        return;
    std::string entry(host_.searchList()[*sel]);
    QString text = QStringLiteral("選択Path:\r\n") + QString::fromUtf8(entry) + QStringLiteral("\r\n") +
                   QStringLiteral("を探索パスに設定しますか?");
    if (prompts_->ask(host_.hostWindow(), text, false, Answer::Yes) != Answer::Yes)
        return;
    SearchPathFields fields;
    fields.path = entry;
    // The name and parent fields are filled only when the entry still exists; otherwise only the
    // path field is set.
    if (exists(entry)) {
        fields.name = std::string(paths::lastComponent(entry));
        fields.parent = paths::parentField(entry);
    }
    host_.setSearchPathFields(fields);
}

LevelCopyOptions levelCopyOptionsFrom(const QString& pathField, const QString& parentField, bool sourceStamps,
                                      bool fixedStamp, const QDate& date, const QTime& time) {
    LevelCopyOptions o;
    // encodeName converts the fields to the file system's local 8-bit form.
    o.pathField = QFile::encodeName(pathField).toStdString();
    o.parentField = QFile::encodeName(parentField).toStdString();
    // sourceStamps takes precedence over fixedStamp; with neither, stamps keeps its default. The
    // fixed stamp is built from the local date and time down to the millisecond.
    if (sourceStamps) {
        o.stamps = StampMode::Source;
    } else if (fixedStamp) {
        o.stamps = StampMode::Fixed;
        o.fixedStamp = localStamp(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                  time.second(), time.msec());
    }
    return o;
}

void FileCommands::JvStringGrid1FixedCellClick(int ACol, int /*ARow*/) {
    host_.setStatus(QString());
    if (!host_.LyCpyFlg())
        return;
    // With rowCount 11, rows 1 to 10 are the range; the second call, with column 1, clears
    // SelCpyFlg and leaves a single cell selected.
    const int lastRow = static_cast<int>(host_.grid().rowCount()) - 1;
    copyConfirmation(ACol, lastRow);
    copyConfirmation(1, 1);
}

void FileCommands::copyConfirmation(int column, int lastRow) {
    if (!host_.LyCpyFlg())
        return;
    if (!host_.SelCpyFlg()) {
        host_.setSelCpyFlg(true);
        host_.selectGridRange(column, 1, lastRow);
    }
    // The size prefix is computed only for the columns that can be copied, from 2 on.
    const std::string prefix =
        column >= 2 ? sizePrefix(host_.grid().sumFSize(), static_cast<std::size_t>(column)) : "";
    // Columns 0 and 1 are never copied: the flag is cleared and the range selected again.
    if (column < 2) {
        host_.setSelCpyFlg(false);
        host_.selectGridRange(column, 1, lastRow);
        return;
    }
    QString text = QString::fromStdString(prefix) + QStringLiteral("選択カラムデータを") +
                   QStringLiteral("\r\n") + QStringLiteral("別のストレージにコピーしますか?");
    // Both answers clear SelCpyFlg and select the range again; Yes also selects the range before
    // copying.
    if (prompts_->ask(host_.hostWindow(), text, false, Answer::Yes) == Answer::Yes) {
        host_.setStatus(QStringLiteral("Copy処理中です"));
        host_.selectGridRange(column, 1, lastRow);
        copyColumn(column);
        host_.setSelCpyFlg(false);
        host_.selectGridRange(column, 1, lastRow);
    } else {
        host_.setSelCpyFlg(false);
        host_.selectGridRange(column, 1, lastRow);
        host_.setStatus(QStringLiteral("Copy処理をキャンセルしました"));
    }
}

void FileCommands::copyColumn(int column) {
    host_.setStatus(QString());
    const LevelCopyOptions options = host_.levelCopyOptions();
    const auto col = static_cast<std::size_t>(column);
    // The level is checked before the user is asked for a destination folder.
    if (!levelAllowed(col, host_.searchResult().rootFolder)) {
        prompts_->message(host_.hostWindow(), QString::fromUtf8(kLevelRefusedText));
        return;
    }
    auto chosen = prompts_->pickFolder(host_.hostWindow(), host_.Dst_Path());
    if (!chosen)
        return;
    // The chosen folder, with a trailing separator, becomes the next default destination.
    const std::string destination = paths::withTrailingSeparator(*chosen);
    host_.setDst_Path(destination);
    const int overlap = overlapWarning(destination, options);
    if (overlap != 0) {
        // A result of 1 names the search folder; any other nonzero result names the search root.
        // The default answer is No.
        QString text =
            overlap == 1
                ? QStringLiteral("探索フォルダ位置にコピー先も設定されています\r\nこのまま処理を続けますか？")
                : QStringLiteral(
                      "探索ルートフォルダにコピー先も設定されています\r\nこのまま処理を続けますか？");
        if (prompts_->ask(host_.hostWindow(), text, false, Answer::No) != Answer::Yes)
            return;
    }
    LevelCopyResult result = runLevelCopy(host_.hostWindow(), *prompts_, host_.grid(), host_.searchResult(),
                                          col, options, destination);
    // A stop ends the command silently; FolderFailed gives a warning, LevelRefused a message, and
    // any other outcome sets the status text.
    if (result.outcome == LevelCopyResult::Outcome::Stopped)
        return; // the program is closing
    if (result.outcome == LevelCopyResult::Outcome::FolderFailed) {
        prompts_->warning(host_.hostWindow(), QString::fromStdString(result.message));
        return;
    }
    if (result.outcome == LevelCopyResult::Outcome::LevelRefused) {
        prompts_->message(host_.hostWindow(), QString::fromStdString(result.message));
        return;
    }
    host_.setStatus(QString::fromStdString(levelCopyStatusText(result)));
}

} // namespace darvick::fileops
