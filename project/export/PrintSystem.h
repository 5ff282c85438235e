#pragma once

// The parts of the print destinations that ask the system's print service. They live in this
// header so that the document library links no print support; the print dialog, the main window
// and the tests that include it link Qt's print support themselves.

#include "project/export/DestinationPrint.h"

#include <QtPrintSupport/QPrinterInfo>

namespace Project {
namespace Export {

inline bool printersAvailable()
{
    return !QPrinterInfo::availablePrinters().isEmpty();
}

inline bool DestinationPrint::validate() const
{
    if (m_printer.isEmpty() || m_pageSize.isEmpty())
        return false;
    // Printer names are matched exactly: the print service treats them case-sensitively.
    if (!QPrinterInfo::availablePrinterNames().contains(m_printer, Qt::CaseSensitive))
        return false;
    const QList<QPageSize> sizes = QPrinterInfo::printerInfo(m_printer).supportedPageSizes();
    for (const QPageSize &size : sizes) {
        if (size.key() == m_pageSize)
            return true;
    }
    return false;
}

} // namespace Export
} // namespace Project
