/*
 * Loads Qt's own Japanese translation, maps common errno values to Japanese texts through one
 * table, and rewrites messages so that each system error text ending a line is led by its Japanese
 * text. The same table serves both the lookup by number and the rewrite by text. The application
 * icon comes from a compiled-in resource, which is registered before the icon is made.
 */
#include "ui/japanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <iterator>

// Resources of a static library are registered by name, outside any namespace.
static void registerIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace darvick::ui {
namespace {

struct ErrorLead {
    int error;
    const char* text;
};

// Searched in order, and the first entry with a matching number wins; two numbers may share one
// text.
constexpr ErrorLead kLeads[] = {
    {EACCES, "アクセス権がありません"},
    {EPERM, "この操作は許可されていません"},
    {ENOSPC, "ディスクの空き容量が足りません"},
    {EDQUOT, "ディスク使用量の上限（クォータ）を超えています"},
    {EROFS, "読み取り専用のファイルシステムです"},
    {ENOENT, "ファイルまたはフォルダが見つかりません"},
    {ENOTDIR, "フォルダではありません"},
    {EISDIR, "フォルダです"},
    {ENAMETOOLONG, "名前が長すぎます"},
    {EIO, "入出力エラーが発生しました"},
    {EBUSY, "使用中です"},
    {ETXTBSY, "使用中です"},
};

// True when end is past the text or sits on a line break, so a match must run to the end of its
// line.
bool endsLine(const QString& text, qsizetype end) {
    return end == text.size() || text[end] == u'\n' || text[end] == u'\r';
}

} // namespace

bool installQtJapanese(QCoreApplication& app) {
    // Owned by the application, so that it lives exactly as long as the texts it translates.
    auto* translator = new QTranslator(&app);
    // The translation is looked for only in Qt's own translations folder.
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Installed only after a successful load, so a failed load leaves Qt's English texts in place.
    QCoreApplication::installTranslator(translator);
    return true;
}

QString japaneseErrorLead(int error) {
    for (const ErrorLead& l : kLeads)
        if (l.error == error)
            return QString::fromUtf8(l.text);
    return {};
}

QString withJapaneseErrorLeads(const QString& text) {
    QString out = text;
    for (const ErrorLead& l : kLeads) {
        // Worded as the system words it now, so that the match holds in any message language.
        const QString system = QString::fromLocal8Bit(std::strerror(l.error));
        const QString lead = QString::fromUtf8(l.text);
        // An empty system text would match at every position, and one that already equals the lead
        // would end up doubled, so both cases are skipped.
        if (system.isEmpty() || system == lead)
            continue;
        qsizetype from = 0;
        while ((from = out.indexOf(system, from)) >= 0) {
            const qsizetype end = from + system.size();
            // Where the system words EACCES as "Permission denied", "x.txt: Permission denied"
            // matches at 7, right after a space, and runs to the end, so it becomes "アクセス権がありません
            // (Permission denied)". "Permission denied." is not rewritten, because a point follows
            // the match.
            const bool whole = endsLine(out, end) && (from == 0 || out[from - 1] == u' ' ||
                                                      out[from - 1] == u'\n' || out[from - 1] == u':');
            if (!whole) {
                from = end;
                continue;
            }
            const QString replacement = lead + QStringLiteral(" (") + system + u')';
            out.replace(from, system.size(), replacement);
            // Skipping past the inserted text keeps the system text inside it from matching again.
            from += replacement.size();
        }
    }
    return out;
}

QIcon applicationIcon() {
    registerIconResources();
    return QIcon(QStringLiteral(":/icons/darvick.svg"));
}

} // namespace darvick::ui
