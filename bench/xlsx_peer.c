/* The peer of darvick-cli sheet: reads the grid CSV (the grid export: UTF-8 with BOM, CR LF, quoted
 * fields) and writes the same cells with libxlsxwriter alone, in constant-memory mode, row by row:
 * the table from B2 with its frame, thin inner lines, 9-point left-aligned cells, "@" texts and "#" row
 * numbers, column widths from the text lengths, and a date line under the table.
 *
 *   xlsx_peer TABLE.csv OUT.xlsx
 */
#include <xlsxwriter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_COLS 1024

static char* fields[MAX_COLS];
static size_t field_count;

/* Splits one CSV record (already without its line end) into fields, in place. */
static void split_record(char* line) {
    field_count = 0;
    char *out = line, *p = line;
    while (field_count < MAX_COLS) {
        fields[field_count++] = out;
        if (*p == '"') {
            ++p;
            for (;;) {
                if (*p == '"' && p[1] == '"') {
                    *out++ = '"';
                    p += 2;
                } else if (*p == '"') {
                    ++p;
                    break;
                } else if (*p == '\0') {
                    break;
                } else {
                    *out++ = *p++;
                }
            }
        }
        while (*p && *p != ',')
            *out++ = *p++;
        int more = *p == ',';
        *out++ = '\0';
        if (!more)
            break;
        ++p;
    }
}

/* Reads one record; quoted fields may hold line breaks. Returns NULL at the end. */
static char* read_record(FILE* in, char** buf, size_t* cap) {
    size_t len = 0;
    int quoted = 0;
    int c;
    while ((c = getc(in)) != EOF) {
        if (len + 2 > *cap) {
            *cap = *cap ? *cap * 2 : 4096;
            *buf = realloc(*buf, *cap);
        }
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '\n') {
            if (len && (*buf)[len - 1] == '\r')
                --len;
            break;
        }
        (*buf)[len++] = (char)c;
    }
    if (c == EOF && len == 0)
        return NULL;
    (*buf)[len] = '\0';
    return *buf;
}

static lxw_format* formats[2][3][3]; /* [number][row position][column position] */

static lxw_format* cell_format(lxw_workbook* wb, int number, int rowpos, int colpos) {
    lxw_format** slot = &formats[number][rowpos][colpos];
    if (!*slot) {
        lxw_format* f = workbook_add_format(wb);
        format_set_num_format(f, number ? "#" : "@");
        format_set_font_size(f, 9);
        format_set_align(f, LXW_ALIGN_LEFT);
        format_set_top(f, rowpos == 0 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        format_set_bottom(f, rowpos == 2 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        format_set_left(f, colpos == 0 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        format_set_right(f, colpos == 2 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
        *slot = f;
    }
    return *slot;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xlsx_peer TABLE.csv OUT.xlsx\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    /* First pass: the table's size and the widest text per column (the widths go before the rows). */
    char* buf = NULL;
    size_t cap = 0, rows = 0, cols = 0;
    static size_t widest[MAX_COLS];
    while (read_record(in, &buf, &cap)) {
        char* line = buf;
        if (rows == 0 && (unsigned char)line[0] == 0xEF)
            line += 3;
        split_record(line);
        if (field_count > cols)
            cols = field_count;
        for (size_t c = 0; c < field_count; ++c) {
            size_t n = 0;
            for (const unsigned char* s = (const unsigned char*)fields[c]; *s; ++s)
                n += (*s & 0xC0) != 0x80 ? (*s >= 0xE0 ? 2 : 1) : 0;
            if (n > widest[c])
                widest[c] = n;
        }
        ++rows;
    }
    rewind(in);

    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_FALSE};
    lxw_workbook* wb = workbook_new_opt(argv[2], &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "table");
    for (size_t c = 0; c < cols; ++c)
        worksheet_set_column(ws, (lxw_col_t)(c + 1), (lxw_col_t)(c + 1), widest[c] * 9.0 / 11.0 + 0.75, NULL);
    worksheet_set_column(ws, 0, 0, widest[0] * 9.0 / 11.0 + 0.75, NULL);

    size_t r = 0;
    while (read_record(in, &buf, &cap)) {
        char* line = buf;
        if (r == 0 && (unsigned char)line[0] == 0xEF)
            line += 3;
        split_record(line);
        int rowpos = r == 0 ? 0 : r + 1 == rows ? 2 : 1;
        for (size_t c = 0; c < cols; ++c) {
            int colpos = c == 0 ? 0 : c + 1 == cols ? 2 : 1;
            int number = c == 0 && r > 0;
            lxw_format* f = cell_format(wb, number, rowpos, colpos);
            const char* text = c < field_count ? fields[c] : "";
            lxw_row_t row = (lxw_row_t)(r + 1);
            lxw_col_t col = (lxw_col_t)(c + 1);
            if (!*text)
                worksheet_write_blank(ws, row, col, f);
            else if (number)
                worksheet_write_number(ws, row, col, strtod(text, NULL), f);
            else
                worksheet_write_string(ws, row, col, text, f);
        }
        ++r;
    }
    worksheet_write_string(ws, (lxw_row_t)(rows + 1), 1, "作成日：2026/01/01", NULL);
    fclose(in);
    free(buf);
    lxw_error err = workbook_close(wb);
    if (err) {
        fprintf(stderr, "xlsx_peer: %s\n", lxw_strerror(err));
        return 1;
    }
    return 0;
}
