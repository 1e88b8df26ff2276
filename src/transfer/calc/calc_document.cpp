#include "transfer/calc/calc_document.h"

#include "transfer/calc/uno_parts.h"

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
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
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/TableBorder.hpp>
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

css::table::BorderLine line(std::int32_t color, int width) {
    css::table::BorderLine l;
    l.Color = color;
    l.InnerLineWidth = 0;
    l.OuterLineWidth = static_cast<sal_Int16>(width);
    l.LineDistance = 0;
    return l;
}

} // namespace

CalcDocument::CalcDocument(std::shared_ptr<UnoLink> link, std::unique_ptr<DocumentParts> parts)
    : link_(std::move(link)), parts_(std::move(parts)) {}

CalcDocument::~CalcDocument() = default;

int CalcDocument::sheetCount() {
    return overBridge(*link_, [&] {
        return static_cast<int>(
            Reference<css::container::XIndexAccess>(parts_->sheets, UNO_QUERY_THROW)->getCount());
    });
}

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

void CalcDocument::activateCurrentSheet() {
    overBridge(*link_, [&] {
        Reference<css::frame::XModel> model(parts_->component, UNO_QUERY_THROW);
        Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
        if (view.is()) // a document made only to be stored has no view
            view->setActiveSheet(parts_->sheet);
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

void CalcDocument::writeTexts(int column, int row, const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty() || rows[0].empty())
        return;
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
    overBridge(*link_, [&] {
        auto range = parts_->sheet->getCellRangeByPosition(column, row, column + width - 1,
                                                           row + static_cast<int>(rows.size()) - 1);
        Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(data);
    });
}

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

void CalcDocument::setLeftLineOnly(const CellRect& r, std::int32_t color, int width) {
    editBorder(*link_, *parts_, r, [&](css::table::TableBorder& b) {
        b.LeftLine = line(color, width);
        b.IsLeftLineValid = true;
    });
}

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

int CalcDocument::columnWidth(int column) {
    return overBridge(*link_, [&] {
        Reference<css::table::XColumnRowRange> range(parts_->sheet, UNO_QUERY_THROW);
        sal_Int32 w = 0;
        props(Reference<css::uno::XInterface>(range->getColumns()->getByIndex(column), UNO_QUERY_THROW))
            ->getPropertyValue("Width") >>= w;
        return static_cast<int>(w);
    });
}

void CalcDocument::setColumnWidth(int column, int width) {
    overBridge(*link_, [&] {
        Reference<css::table::XColumnRowRange> range(parts_->sheet, UNO_QUERY_THROW);
        props(Reference<css::uno::XInterface>(range->getColumns()->getByIndex(column), UNO_QUERY_THROW))
            ->setPropertyValue("Width", Any(static_cast<sal_Int32>(width)));
    });
}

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
