#pragma once
// Private to the Calc back end: the UNO objects of one document.

#include "transfer/calc/uno_link.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>

namespace darvick::calc {

struct DocumentParts {
    Reference<css::lang::XComponent> component;
    Reference<css::sheet::XSpreadsheetDocument> document;
    Reference<css::sheet::XSpreadsheets> sheets;
    Reference<css::lang::XMultiServiceFactory> factory; // makes the link fields
    Reference<css::sheet::XSpreadsheet> sheet;          // the current one

    // The document's other interfaces, once the office has made or loaded its component.
    void takeComponent() {
        document.set(component, css::uno::UNO_QUERY_THROW);
        sheets.set(document->getSheets(), css::uno::UNO_QUERY_THROW);
        factory.set(component, css::uno::UNO_QUERY_THROW);
    }
};

} // namespace darvick::calc
