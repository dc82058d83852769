#pragma once

// Which columns of the main window's three-column split view are shown. The main window maps
// these onto its splitter; the navigation state only stores and compares them.
enum class ColumnVisibility {
    automatic, // the window's own choice for its size
    all, // sidebar, content and detail
    doubleColumn, // content and detail
    detailOnly, // the detail column alone
};
