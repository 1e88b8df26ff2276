// Writes the in-memory workbook with libxlsxwriter in constant-memory mode: every sheet row by row in
// order, each cell with the format its value, its range formatting and its link give it.
//
// Two threads share the work. The thread that owns the workbook turns rows into prepared cells (style
// resolved, text made NUL-terminated valid UTF-8, link target attached) and queues them in batches;
// a writer thread owns the libxlsxwriter workbook and only calls it. A streaming workbook starts the
// writer while it is still being filled, so that the rows are written as the fill goes on.

#include "transfer/excel/workbook.h"
#include "transfer/excel/xlsx_parts.h"

#include "platform/output_file.h"
#include "transfer/utf8_text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace darvick::transfer::excel {

namespace {

enum class CellKind : std::uint8_t { Blank, String, Url, Number, RowLevel };

struct PreparedCell {
    std::uint32_t row0 = 0;
    std::uint16_t col0 = 0;
    CellKind kind = CellKind::Blank;
    std::uint32_t style = 0; // CellStyle::key()
    std::uint32_t text = 0;  // offsets into the batch's text store
    std::uint32_t url = 0;
    double number = 0; // a number cell's value; the outline level of a RowLevel entry
};

struct Batch {
    std::vector<PreparedCell> cells;
    std::string texts;
    void clear() {
        cells.clear();
        texts.clear();
    }
    std::uint32_t addText(std::string_view text) {
        auto at = static_cast<std::uint32_t>(texts.size());
        if (isValidUtf8(text))
            texts.append(text);
        else
            texts.append(validUtf8(text));
        texts.push_back('\0');
        return at;
    }
};

// What a sheet needs besides its rows; libxlsxwriter takes all of it after the rows (the autofilter
// alone goes first: a constant-memory sheet refuses one that ends above the rows written).
struct SheetSettings {
    std::vector<std::pair<std::uint32_t, double>> widths; // 1-based column
    std::uint32_t freezeRow = 0, freezeCol = 0;
    bool outline = false;
    std::uint32_t ignoreRow1 = UINT32_MAX, ignoreCol1 = UINT32_MAX, ignoreRow2 = 0, ignoreCol2 = 0;
};

constexpr std::size_t kBatchCells = 1024;
// Beyond this many cells the sheet parts may outgrow what a plain zip container holds.
constexpr std::size_t kZip64Cells = 20'000'000;
constexpr std::size_t kQueuedBatches = 4;

std::atomic<bool> libraryParts{false};
std::atomic<std::size_t> rowChunk{std::size_t{256} << 10};

bool ownParts() {
    return !libraryParts.load(std::memory_order_relaxed);
}

CellStyle styleFromKey(std::uint32_t key) {
    CellStyle s;
    s.format = static_cast<NumberFormat>(key & 7u);
    s.left = static_cast<std::uint8_t>((key >> 3) & 3u);
    s.right = static_cast<std::uint8_t>((key >> 5) & 3u);
    s.top = static_cast<std::uint8_t>((key >> 7) & 3u);
    s.bottom = static_cast<std::uint8_t>((key >> 9) & 3u);
    s.alignLeft = (key >> 11) & 1u;
    s.link = (key >> 12) & 1u;
    s.fontSize = static_cast<std::uint8_t>(key >> 13);
    return s;
}

// The libxlsxwriter workbook and the thread that alone calls it.
class BookWriter {
public:
    // ownParts: links and rows are finished beside the library (see xlsx_parts.h) rather than by it;
    // not for a zip64 book, whose container that code does not rewrite.
    BookWriter(const std::string& path, bool zip64, bool ownParts)
        : path_(path), ownParts_(ownParts && !zip64) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
        wb_ = workbook_new_opt(path.c_str(), &options);
        if (wb_)
            thread_ = std::thread([this] { run(); });
    }
    BookWriter(const BookWriter&) = delete;
    BookWriter& operator=(const BookWriter&) = delete;
    ~BookWriter() { abandon(); }

    bool created() const { return wb_ != nullptr; }

    Batch takeBatch() {
        std::lock_guard lock(mutex_);
        if (spare_.empty())
            return {};
        Batch b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    void beginSheet(std::string name, std::optional<Range> filter) {
        push(Job{Job::Begin, std::move(name), filter, {}, {}});
    }
    void rows(Batch batch) { push(Job{Job::Rows, {}, {}, std::move(batch), {}}); }
    void endSheet(SheetSettings settings) { push(Job{Job::End, {}, {}, {}, std::move(settings)}); }

    // Waits for the queue, then writes the file. The first error of the run, LXW_NO_ERROR on success;
    // parts tells whether the links and rows finished beside the library found their place (always,
    // when the library wrote everything).
    lxw_error close(BookCompletion& parts) {
        stop(false);
        parts = {true, false, {}};
        if (!wb_)
            return LXW_ERROR_CREATING_XLSX_FILE;
        lxw_error e = workbook_close(wb_);
        wb_ = nullptr;
        const bool rowsTaken = !rows_ || rows_->finish();
        if (error_ != LXW_NO_ERROR)
            return error_;
        if (e != LXW_NO_ERROR)
            return e;
        if (!rowsTaken) {
            parts = {false, false, "rows not compressed"};
            return e;
        }
        const std::vector<CapturedRows::Part> captured =
            rows_ ? rows_->parts() : std::vector<CapturedRows::Part>{};
        std::vector<SheetAdditions> additions;
        for (const SheetLinks& l : links_)
            if (l.size() > 0)
                additions.push_back({l.sheet(), &l, nullptr});
        for (const CapturedRows::Part& part : captured) {
            auto it = std::find_if(additions.begin(), additions.end(),
                                   [&](const SheetAdditions& a) { return a.sheet == part.sheet; });
            if (it == additions.end())
                additions.push_back({part.sheet, nullptr, &part});
            else
                it->rows = &part;
        }
        if (!additions.empty())
            parts = completeBook(path_, additions, rows_ ? rows_->fd() : -1);
        return e;
    }

    // Drops everything unwritten.
    void abandon() {
        stop(true);
        if (!wb_)
            return;
        // Freeing a constant-memory book leaves its sheets' row files open.
        for (lxw_worksheet* ws : sheets_)
            if (ws->optimize_tmpfile) {
                std::fclose(ws->optimize_tmpfile);
                ws->optimize_tmpfile = nullptr;
                ws->file = nullptr;
            }
        lxw_workbook_free(wb_);
        wb_ = nullptr;
    }

private:
    struct Job {
        enum Kind { Begin, Rows, End } kind;
        std::string name;
        std::optional<Range> filter;
        Batch batch;
        SheetSettings settings;
    };

    void push(Job job) {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return queue_.size() < kQueuedBatches; });
        queue_.push_back(std::move(job));
        ready_.notify_one();
    }

    void stop(bool discard) {
        {
            std::lock_guard lock(mutex_);
            if (discard) {
                queue_.clear();
                discard_ = true;
            }
            done_ = true;
        }
        ready_.notify_one();
        space_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty() || done_; });
                if (queue_.empty() || discard_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            space_.notify_one();
            if (error_ == LXW_NO_ERROR)
                error_ = handle(job);
            if (job.kind == Job::Rows) {
                job.batch.clear();
                std::lock_guard lock(mutex_);
                spare_.push_back(std::move(job.batch));
            }
        }
    }

    lxw_format* format(std::uint32_t key) {
        if (key == kPlain)
            return nullptr;
        if (key == lastKey_)
            return lastFormat_;
        lxw_format*& f = formats_[key];
        if (!f) {
            const CellStyle s = styleFromKey(key);
            f = workbook_add_format(wb_);
            if (s.format == NumberFormat::Text)
                format_set_num_format(f, "@");
            else if (s.format == NumberFormat::Number)
                format_set_num_format(f, "#");
            else if (s.format == NumberFormat::Thousands)
                format_set_num_format(f, "#,##0");
            else if (s.format == NumberFormat::DateTime)
                format_set_num_format(f, "yyyy/mm/dd h:mm:ss");
            auto border = [](std::uint8_t w) -> std::uint8_t {
                return w == 2 ? LXW_BORDER_MEDIUM : w == 1 ? LXW_BORDER_THIN : LXW_BORDER_NONE;
            };
            if (s.left)
                format_set_left(f, border(s.left));
            if (s.right)
                format_set_right(f, border(s.right));
            if (s.top)
                format_set_top(f, border(s.top));
            if (s.bottom)
                format_set_bottom(f, border(s.bottom));
            if (s.alignLeft)
                format_set_align(f, LXW_ALIGN_LEFT);
            if (s.fontSize != static_cast<std::uint8_t>(kDefaultFontSize))
                format_set_font_size(f, s.fontSize);
            if (s.link) {
                format_set_font_color(f, 0x0563C1);
                format_set_underline(f, LXW_UNDERLINE_SINGLE);
            }
        }
        lastKey_ = key;
        lastFormat_ = f;
        return f;
    }

    lxw_error handle(const Job& job) {
        switch (job.kind) {
        case Job::Begin:
            ws_ = workbook_add_worksheet(wb_, job.name.c_str());
            if (!ws_)
                return LXW_ERROR_SHEETNAME_ALREADY_USED;
            sheets_.push_back(ws_);
            if (ownParts_) {
                const auto number = static_cast<std::uint32_t>(sheets_.size());
                links_.emplace_back(number);
                // The rows go to a file of ours in place of the library's own row file.
                if (!rows_)
                    rows_ = std::make_unique<CapturedRows>(rowChunk.load(std::memory_order_relaxed));
                if (ws_->optimize_tmpfile)
                    if (FILE* rows = rows_->open(number)) {
                        std::fclose(ws_->optimize_tmpfile);
                        ws_->optimize_tmpfile = rows;
                        ws_->file = rows;
                    }
            }
            if (const auto& f = job.filter)
                return worksheet_autofilter(ws_, f->row1 - 1, static_cast<lxw_col_t>(f->col1 - 1),
                                            f->row2 - 1, static_cast<lxw_col_t>(f->col2 - 1));
            return LXW_NO_ERROR;
        case Job::Rows:
            return writeRows(job.batch);
        case Job::End:
            if (ownParts_ && !links_.empty())
                links_.back().finish();
            if (rows_)
                rows_->endSheet();
            return finishSheet(job.settings);
        }
        return LXW_NO_ERROR;
    }

    lxw_error writeRows(const Batch& batch) {
        const char* texts = batch.texts.data();
        for (const PreparedCell& c : batch.cells) {
            lxw_error e = LXW_NO_ERROR;
            switch (c.kind) {
            case CellKind::RowLevel: {
                lxw_row_col_options ro{};
                ro.level = static_cast<uint8_t>(c.number);
                e = worksheet_set_row_opt(ws_, c.row0, LXW_DEF_ROW_HEIGHT, nullptr, &ro);
                break;
            }
            case CellKind::String:
                e = worksheet_write_string(ws_, c.row0, c.col0, texts + c.text, format(c.style));
                break;
            case CellKind::Url:
                if (!ownParts_) {
                    e = worksheet_write_url_opt(ws_, c.row0, c.col0, texts + c.url, format(c.style),
                                                texts + c.text, nullptr);
                } else if ((e = worksheet_write_string(ws_, c.row0, c.col0, texts + c.text,
                                                       format(c.style))) == LXW_NO_ERROR) {
                    links_.back().add(c.row0, c.col0, texts + c.url);
                }
                break;
            case CellKind::Number:
                e = worksheet_write_number(ws_, c.row0, c.col0, c.number, format(c.style));
                break;
            case CellKind::Blank:
                e = worksheet_write_blank(ws_, c.row0, c.col0, format(c.style));
                break;
            }
            if (e != LXW_NO_ERROR)
                return e;
        }
        return LXW_NO_ERROR;
    }

    lxw_error finishSheet(const SheetSettings& s) {
        if (s.outline)
            worksheet_outline_settings(ws_, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
        if (s.freezeRow > 0 || s.freezeCol > 0)
            worksheet_freeze_panes(ws_, s.freezeRow == 0 ? 0 : s.freezeRow - 1,
                                   static_cast<lxw_col_t>(s.freezeCol == 0 ? 0 : s.freezeCol - 1));
        for (const auto& [col, width] : s.widths)
            if (lxw_error e = worksheet_set_column(ws_, static_cast<lxw_col_t>(col - 1),
                                                   static_cast<lxw_col_t>(col - 1), width, nullptr))
                return e;
        if (s.ignoreRow2 != 0) {
            char range[64];
            lxw_rowcol_to_range(range, s.ignoreRow1 - 1, static_cast<lxw_col_t>(s.ignoreCol1 - 1),
                                s.ignoreRow2 - 1, static_cast<lxw_col_t>(s.ignoreCol2 - 1));
            if (lxw_error e = worksheet_ignore_errors(ws_, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range))
                return e;
        }
        return LXW_NO_ERROR;
    }

    static constexpr std::uint32_t kPlain = (static_cast<std::uint32_t>(kDefaultFontSize) << 13);

    std::string path_;
    bool ownParts_;
    std::vector<SheetLinks> links_; // one per sheet begun, when ownParts_
    std::unique_ptr<CapturedRows> rows_;
    lxw_workbook* wb_ = nullptr;
    lxw_worksheet* ws_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    std::unordered_map<std::uint32_t, lxw_format*> formats_;
    std::uint32_t lastKey_ = UINT32_MAX;
    lxw_format* lastFormat_ = nullptr;
    lxw_error error_ = LXW_NO_ERROR;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<Job> queue_;
    std::vector<Batch> spare_;
    bool done_ = false, discard_ = false;
};

} // namespace

// Turns a sheet's rows into prepared cells, in row order, a stretch at a time.
class XlsxSaver {
public:
    struct Cursor {
        bool started = false;
        std::uint32_t next = 1;               // the next row to prepare (1-based)
        std::size_t rowIndex = 0;             // into the sheet's row index
        std::size_t linkNext = 0;             // links before this one have been placed
        std::vector<std::uint32_t> signature; // the ops that reach the current row, and how
        std::uint32_t generation = 1;
        std::vector<std::uint32_t> memo, memoGeneration; // base style key per column
        SheetSettings settings;
    };

    static void begin(BookWriter& w, const Worksheet& sheet) {
        w.beginSheet(sheet.name(), sheet.autoFilter_);
    }
    // Hands rows cursor.next .. upTo to the writer.
    static void feed(BookWriter& w, const Worksheet& sheet, Cursor& cursor, std::uint32_t upTo);
    // The rest of the sheet, then its settings.
    static void end(BookWriter& w, const Worksheet& sheet, Cursor& cursor);

private:
    // The first and the last row (1-based) that hold a value or formatting; {UINT32_MAX, 0} for none.
    static std::pair<std::uint32_t, std::uint32_t> usedRows(const Worksheet& sheet);
};

struct BookStream {
    std::string folder; // private temporary folder; the book's file name inside it links to the target
    std::string path;
    std::unique_ptr<BookWriter> writer;
    XlsxSaver::Cursor cursor; // of the first sheet
    const Worksheet* sheet = nullptr;
    std::string name; // the name the sheet was started under
    bool zip64 = false;
    bool begun = false;

    ~BookStream() {
        writer.reset();
        if (!path.empty())
            ::unlink(path.c_str());
        if (!folder.empty())
            ::rmdir(folder.c_str());
    }
};

std::pair<std::uint32_t, std::uint32_t> XlsxSaver::usedRows(const Worksheet& sheet) {
    using Op = Worksheet::Op;
    std::uint32_t first = UINT32_MAX, last = 0;
    if (!sheet.rows_.empty()) {
        first = sheet.rows_.front().row + 1;
        last = sheet.rows_.back().row + 1;
    }
    if (!sheet.overlay_.empty()) {
        first = std::min(first, static_cast<std::uint32_t>(sheet.overlay_.begin()->first >> 16) + 1);
        last = std::max(last, static_cast<std::uint32_t>(sheet.overlay_.rbegin()->first >> 16) + 1);
    }
    for (const Op& op : sheet.ops_)
        if (op.kind != Op::Clear) {
            first = std::min(first, op.range.row1);
            last = std::max(last, op.range.row2);
        }
    return {first, last};
}

void XlsxSaver::feed(BookWriter& w, const Worksheet& sheet, Cursor& cur, std::uint32_t upTo) {
    using Op = Worksheet::Op;
    using Cell = Worksheet::Cell;
    if (!cur.started) {
        // Rows before the first one that holds a value or formatting are not written.
        const std::uint32_t first = usedRows(sheet).first;
        if (first == UINT32_MAX)
            return;
        cur.started = true;
        cur.next = first;
    }
    if (cur.next > upTo)
        return;

    // The links of these rows, in row order, the last one on a cell winning.
    std::vector<const Worksheet::Link*> links;
    std::size_t k = cur.linkNext;
    for (; k < sheet.links_.size() && sheet.links_[k].row <= upTo; ++k)
        links.push_back(&sheet.links_[k]);
    cur.linkNext = k;
    std::stable_sort(links.begin(), links.end(), [](const auto* x, const auto* y) {
        return x->row != y->row ? x->row < y->row : x->col < y->col;
    });
    std::vector<const Worksheet::Link*> unique;
    for (std::size_t i = 0; i < links.size(); ++i)
        if (i + 1 == links.size() || links[i + 1]->row != links[i]->row || links[i + 1]->col != links[i]->col)
            unique.push_back(links[i]);
    std::size_t linkAt = 0;

    Batch batch = w.takeBatch();
    std::vector<const Op*> active;
    std::vector<std::uint32_t> signature;
    std::vector<std::pair<std::uint32_t, const Cell*>> values; // 1-based column
    SheetSettings& st = cur.settings;
    for (std::uint32_t r = cur.next; r <= upTo;) {
        values.clear();
        while (cur.rowIndex < sheet.rows_.size() && sheet.rows_[cur.rowIndex].row + 1 < r)
            ++cur.rowIndex;
        if (cur.rowIndex < sheet.rows_.size() && sheet.rows_[cur.rowIndex].row + 1 == r) {
            const std::size_t i0 = sheet.rows_[cur.rowIndex].first;
            const std::size_t end = cur.rowIndex + 1 == sheet.rows_.size()
                                        ? sheet.cells_.size()
                                        : sheet.rows_[cur.rowIndex + 1].first;
            for (std::size_t i = i0; i < end; ++i)
                if (sheet.cells_[i].kind != Worksheet::Empty)
                    values.emplace_back(sheet.cells_[i].col + 1u, &sheet.cells_[i]);
        }
        bool merged = false;
        auto overlayIt = sheet.overlay_.lower_bound(std::uint64_t(r - 1) << 16);
        for (; overlayIt != sheet.overlay_.end() && (overlayIt->first >> 16) + 1 == r; ++overlayIt)
            if (overlayIt->second.kind != Worksheet::Empty) {
                values.emplace_back(overlayIt->second.col + 1u, &overlayIt->second);
                merged = true;
            }
        if (merged)
            std::sort(values.begin(), values.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });

        active.clear();
        signature.clear();
        std::uint32_t spanLo = UINT32_MAX, spanHi = 0;
        for (std::size_t i = 0; i < sheet.ops_.size(); ++i) {
            const Op& op = sheet.ops_[i];
            if (r < op.range.row1 || r > op.range.row2)
                continue;
            active.push_back(&op);
            signature.push_back(static_cast<std::uint32_t>(i) * 4 + (r == op.range.row1 ? 1 : 0) +
                                (r == op.range.row2 ? 2 : 0));
            if (op.kind != Op::Clear) {
                spanLo = std::min(spanLo, op.range.col1);
                spanHi = std::max(spanHi, op.range.col2);
            }
        }
        // Constant-memory mode takes a row's options only before the row's first cell.
        if (int level = sheet.outlineLevel(r); level > 0) {
            PreparedCell p;
            p.row0 = r - 1;
            p.kind = CellKind::RowLevel;
            p.number = level;
            batch.cells.push_back(p);
        }
        if (values.empty() && active.empty()) {
            // Nothing here: go on at the next row that holds something.
            std::uint32_t next = UINT32_MAX;
            if (cur.rowIndex < sheet.rows_.size())
                next = sheet.rows_[cur.rowIndex].row + 1;
            if (auto o = sheet.overlay_.lower_bound(std::uint64_t(r) << 16); o != sheet.overlay_.end())
                next = std::min(next, static_cast<std::uint32_t>(o->first >> 16) + 1);
            for (const Op& op : sheet.ops_)
                if (op.range.row1 > r)
                    next = std::min(next, op.range.row1);
            if (r < sheet.levels_.size())
                next = std::min(next, r + 1);
            r = std::max(r + 1, next);
            continue;
        }
        if (signature != cur.signature) {
            cur.signature = signature;
            ++cur.generation;
        }
        // Range formatting gives every cell of a row the same look as the row before it had, as long as
        // the same ranges reach both rows in the same way.
        auto base = [&](std::uint32_t c) {
            if (c >= cur.memo.size()) {
                cur.memo.resize(c + 1, 0);
                cur.memoGeneration.resize(c + 1, 0);
            }
            if (cur.memoGeneration[c] != cur.generation) {
                CellStyle s;
                sheet.applyOps(s, r, c, active);
                cur.memo[c] = s.key();
                cur.memoGeneration[c] = cur.generation;
            }
            return cur.memo[c];
        };

        while (linkAt < unique.size() && unique[linkAt]->row < r)
            ++linkAt;
        std::size_t v = 0;
        std::uint32_t c = values.empty() ? spanLo : std::min(values.front().first, spanLo);
        for (;;) {
            const Cell* cell = nullptr;
            if (v < values.size() && values[v].first == c)
                cell = values[v++].second;
            if (cell || (c >= spanLo && c <= spanHi)) {
                std::uint32_t key = base(c);
                PreparedCell p;
                p.row0 = r - 1;
                p.col0 = static_cast<std::uint16_t>(c - 1);
                if (cell) {
                    key |= cell->flags & 7u;
                    const Worksheet::Link* link = nullptr;
                    while (linkAt < unique.size() && unique[linkAt]->row == r && unique[linkAt]->col < c)
                        ++linkAt;
                    if (linkAt < unique.size() && unique[linkAt]->row == r && unique[linkAt]->col == c)
                        link = unique[linkAt];
                    if (cell->kind == Worksheet::Text) {
                        p.text = batch.addText(std::string_view(cell->text, cell->len));
                        if (link) {
                            key |= 1u << 12;
                            p.kind = CellKind::Url;
                            p.url = batch.addText(link->url);
                        } else {
                            p.kind = CellKind::String;
                        }
                        if (cell->flags & 8u) {
                            st.ignoreRow1 = std::min(st.ignoreRow1, r);
                            st.ignoreRow2 = std::max(st.ignoreRow2, r);
                            st.ignoreCol1 = std::min(st.ignoreCol1, c);
                            st.ignoreCol2 = std::max(st.ignoreCol2, c);
                        }
                    } else {
                        p.kind = CellKind::Number;
                        p.number =
                            cell->kind == Worksheet::Int ? static_cast<double>(cell->number) : cell->real;
                    }
                    p.style = key;
                    batch.cells.push_back(p);
                } else if (key != CellStyle{}.key()) {
                    p.kind = CellKind::Blank;
                    p.style = key;
                    batch.cells.push_back(p);
                }
            }
            std::uint32_t next = UINT32_MAX;
            if (v < values.size())
                next = values[v].first;
            if (c + 1 >= spanLo && c + 1 <= spanHi)
                next = std::min(next, c + 1);
            else if (c + 1 < spanLo)
                next = std::min(next, spanLo);
            if (next == UINT32_MAX)
                break;
            c = next;
        }
        if (batch.cells.size() >= kBatchCells) {
            w.rows(std::move(batch));
            batch = w.takeBatch();
        }
        ++r;
    }
    cur.next = upTo + 1;
    if (!batch.cells.empty())
        w.rows(std::move(batch));
}

void XlsxSaver::end(BookWriter& w, const Worksheet& sheet, Cursor& cur) {
    feed(w, sheet, cur, usedRows(sheet).second);

    SheetSettings& s = cur.settings;
    s.outline = !sheet.levels_.empty();
    s.freezeRow = sheet.freezeRow_;
    s.freezeCol = sheet.freezeCol_;
    s.widths.assign(sheet.widths_.begin(), sheet.widths_.end());
    w.endSheet(std::move(s));
}

// ---- Worksheet and Workbook: the parts that feed the file ----

void Worksheet::streamBroken() {
    book_->streamBroken_ = true;
}

void Worksheet::commitRows(std::uint32_t row) {
    BookStream* stream = book_->stream_.get();
    if (!stream || book_->streamBroken_ || book_->sheets_.empty() || book_->sheets_.front().get() != this ||
        row <= committed_)
        return;
    if (!linksInOrder_) {
        streamBroken();
        return;
    }
    if (!stream->begun) {
        stream->begun = true;
        stream->sheet = this;
        stream->name = name_;
        XlsxSaver::begin(*stream->writer, *this);
    }
    committed_ = row;
    XlsxSaver::feed(*stream->writer, *this, stream->cursor, row);
}

void Workbook::setLibraryPartsForTests(bool on) {
    libraryParts.store(on, std::memory_order_relaxed);
}

void Workbook::setRowChunkForTests(std::size_t bytes) {
    rowChunk.store(bytes, std::memory_order_relaxed);
}

void BookStreamDeleter::operator()(BookStream* stream) const {
    delete stream;
}

void Workbook::stream(std::size_t cellEstimate) {
    if (stream_ || streamBroken_)
        return;
    std::unique_ptr<BookStream, BookStreamDeleter> s(new BookStream);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/darvick-book-XXXXXX";
    if (!mkdtemp(folder.data()))
        return;
    s->folder = folder;
    s->path = folder + "/book.xlsx";
    s->zip64 = cellEstimate > kZip64Cells;
    s->writer = std::make_unique<BookWriter>(s->path, s->zip64, ownParts());
    if (!s->writer->created())
        return;
    stream_ = std::move(s);
}

std::string Workbook::save(const std::string& target) {
    // The rename would put the book in place of a pipe, a device or a socket of that name.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return "「" + target + "」は通常のファイルではありません";
    FileReplacement replacement;
    if (!replacement.begin(target))
        return replacement.error();
    const std::string temp = replacement.stagingPath();

    // A streamed first sheet is only good while it is still the first sheet, under the name it was
    // started with, and nothing has changed the rows it holds.
    std::unique_ptr<BookStream, BookStreamDeleter> stream = std::move(stream_);
    std::size_t cells = 0;
    for (const auto& s : sheets_)
        cells += s->cells_.size();
    // The container's format follows the cells the book holds, as when it is written at once.
    if (stream && stream->zip64 != (cells > kZip64Cells))
        streamBroken_ = true;
    if (stream && stream->begun &&
        (sheets_.empty() || sheets_.front().get() != stream->sheet || stream->sheet->name() != stream->name ||
         !stream->sheet->linksInOrder_))
        streamBroken_ = true;
    std::unique_ptr<BookWriter> fresh;
    BookWriter* writer = nullptr;
    std::size_t from = 0;
    if (stream && !streamBroken_) {
        writer = stream->writer.get();
        if (stream->begun) {
            XlsxSaver::end(*writer, *stream->sheet, stream->cursor);
            from = 1;
        }
        // The book is written where the stream's file name points; the link lives in another folder, so
        // it names the book's place in full.
        std::string place = temp;
        if (place.front() != '/') {
            char* cwd = ::getcwd(nullptr, 0);
            if (!cwd)
                return target + ": " + std::strerror(errno);
            place = std::string(cwd) + "/" + place;
            std::free(cwd);
        }
        ::unlink(stream->path.c_str());
        if (::symlink(place.c_str(), stream->path.c_str()) != 0) {
            const int err = errno;
            return target + ": " + std::strerror(err);
        }
    } else {
        stream.reset();
        fresh = std::make_unique<BookWriter>(temp, cells > kZip64Cells, ownParts());
        if (!fresh->created())
            return target + ": ブックを作成できません";
        writer = fresh.get();
    }
    auto writeSheets = [&](BookWriter& w, std::size_t first) {
        for (std::size_t i = first; i < sheets_.size(); ++i) {
            XlsxSaver::Cursor cursor;
            XlsxSaver::begin(w, *sheets_[i]);
            XlsxSaver::end(w, *sheets_[i], cursor);
        }
    };
    writeSheets(*writer, from);
    BookCompletion parts;
    lxw_error err = writer->close(parts);
    if (err != LXW_NO_ERROR)
        return target + ": " + lxw_strerror(err);
    if (!parts.ok && parts.ioFailure)
        return target + ": " + parts.reason;
    if (!parts.ok) {
        // A book whose container the code finishing parts beside the library does not know: the library
        // writes it again alone, links and all.
        stream.reset();
        fresh = std::make_unique<BookWriter>(temp, cells > kZip64Cells, false);
        if (!fresh->created())
            return target + ": ブックを作成できません";
        writeSheets(*fresh, 0);
        if ((err = fresh->close(parts)) != LXW_NO_ERROR)
            return target + ": " + lxw_strerror(err);
    }
    if (!replacement.commit())
        return replacement.error();
    return {};
}

} // namespace darvick::transfer::excel
