/*
 * Resolves the symbol names the views use to icons through one fixed table, searched front to
 * back. Each row lists theme icon names to try in order, and a style standard pixmap to use when
 * the current theme has none of them. symbol() and isMapped() both go through find(), so a name
 * counts as mapped exactly when it is a row of the table, and mappedSymbols() lists the rows in
 * table order. tinted() does not use the table: it redraws any icon in one colour at scales 1 and
 * 2, turning each pixel's darkness into the colour's coverage.
 */
#include "views/Icons.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

// One row of the table: the symbol name as the views spell it, the theme names for it, and the
// style pixmap to use when the theme has none of them.
struct SymbolIcon {
    const char *symbol;
    std::initializer_list<const char *> themeNames; // tried in order
    // Taken from the running application's style, so a desktop with no icon theme still gets an
    // icon for every mapped name.
    QStyle::StandardPixmap fallback;
};

// Every symbol name that a view asks for. A name missing here shows no icon at all.
const std::array s_symbols {
    SymbolIcon { "arrow.clockwise", { "view-refresh" }, QStyle::SP_BrowserReload },
    SymbolIcon { "arrow.down.circle", { "download", "go-down" }, QStyle::SP_ArrowDown },
    SymbolIcon { "book", { "accessories-dictionary", "bookmarks" }, QStyle::SP_FileDialogContentsView },
    SymbolIcon {
        "checkmark.circle", { "mail-mark-read", "object-select", "emblem-default" }, QStyle::SP_DialogApplyButton },
    SymbolIcon { "checkmark.circle.fill", { "emblem-default", "object-select" }, QStyle::SP_DialogYesButton },
    SymbolIcon { "chevron.backward", { "go-previous" }, QStyle::SP_ArrowBack },
    SymbolIcon { "chevron.forward", { "go-next" }, QStyle::SP_ArrowForward },
    SymbolIcon { "circle", { "mail-mark-unread", "mail-unread" }, QStyle::SP_DialogResetButton },
    SymbolIcon { "doc.on.clipboard", { "edit-copy" }, QStyle::SP_FileLinkIcon },
    SymbolIcon {
        "doc.richtext", { "text-html", "x-office-document", "text-x-generic" }, QStyle::SP_FileDialogDetailedView },
    SymbolIcon { "doc.text", { "text-x-generic" }, QStyle::SP_FileIcon },
    SymbolIcon { "ellipsis", { "view-more", "open-menu" }, QStyle::SP_ToolBarHorizontalExtensionButton },
    SymbolIcon { "exclamationmark.triangle.fill", { "dialog-warning" }, QStyle::SP_MessageBoxWarning },
    SymbolIcon { "globe", { "applications-internet", "web-browser" }, QStyle::SP_DriveNetIcon },
    SymbolIcon { "info.circle", { "dialog-information" }, QStyle::SP_MessageBoxInformation },
    SymbolIcon { "number", { "tag", "mail-tagged" }, QStyle::SP_FileDialogListView },
    SymbolIcon { "pencil", { "document-edit", "accessories-text-editor" }, QStyle::SP_FileDialogDetailedView },
    SymbolIcon { "person.crop.circle", { "avatar-default", "system-users" }, QStyle::SP_DirHomeIcon },
    SymbolIcon { "plus", { "list-add" }, QStyle::SP_FileDialogNewFolder },
    SymbolIcon { "plus.circle.fill", { "list-add", "document-new" }, QStyle::SP_FileDialogNewFolder },
    SymbolIcon { "safari", { "web-browser", "applications-internet" }, QStyle::SP_CommandLink },
    SymbolIcon { "sidebar.right", { "sidebar-show-right", "view-split-left-right", "view-dual" },
        QStyle::SP_FileDialogDetailedView },
    SymbolIcon { "square.and.arrow.up", { "document-share", "emblem-shared", "document-send" }, QStyle::SP_ArrowUp },
    SymbolIcon { "star.fill", { "starred", "emblem-favorite" }, QStyle::SP_DialogApplyButton },
    SymbolIcon { "tag", { "tag", "mail-tagged" }, QStyle::SP_FileDialogInfoView },
    SymbolIcon { "trash", { "edit-delete", "user-trash" }, QStyle::SP_TrashIcon },
    SymbolIcon { "tray.2", { "mail-inbox", "folder-documents" }, QStyle::SP_DirIcon },
    SymbolIcon { "xmark.circle.fill", { "edit-clear", "window-close" }, QStyle::SP_DialogCancelButton },
};

// The comparison is exact and case-sensitive, and the first matching row wins, so "Tag" finds
// nothing while "tag" finds its row; an unknown name gives null.
const SymbolIcon *find(const QString &name)
{
    for (const auto &entry : s_symbols) {
        if (name == QLatin1String(entry.symbol))
            return &entry;
    }
    return nullptr;
}

}

namespace Icons {

QIcon symbol(const QString &name)
{
    const SymbolIcon *entry = find(name);
    if (!entry)
        return {};
    // The first name the current theme has wins: for "trash", a theme that has both "edit-delete"
    // and "user-trash" gives "edit-delete".
    for (const char *themeName : entry->themeNames) {
        const QString text = QString::fromLatin1(themeName);
        if (QIcon::hasThemeIcon(text))
            return QIcon::fromTheme(text);
    }
    // Reached only when the theme has none of the row's names.
    return QApplication::style()->standardIcon(entry->fallback);
}

// True for exactly the names symbol() can resolve; it does not check whether the resulting icon
// actually draws anything.
bool isMapped(const QString &name)
{
    return find(name) != nullptr;
}

// One name per table row, in the table's order, which is alphabetical as the table is written.
QStringList mappedSymbols()
{
    QStringList names;
    for (const auto &entry : s_symbols)
        names.append(QString::fromLatin1(entry.symbol));
    return names;
}

// Builds a new icon holding the same pixmap for the Normal and Disabled modes at device pixel
// ratios 1 and 2. A scale whose source pixmap is null is skipped, so an icon with no pixmaps
// yields an empty icon.
QIcon tinted(const QIcon &icon, const QColor &color, const QSize &size)
{
    QIcon result;
    // Two scales, so that the icon stays sharp on a high-density screen.
    for (const qreal scale : { 1.0, 2.0 }) {
        // For the default 16 by 16 size, this asks for pixmaps of 16x16 and then 32x32 pixels.
        const QSize pixels = size * scale;
        const QPixmap source = icon.pixmap(pixels);
        if (source.isNull())
            continue;
        // The darkness of each pixel becomes the coverage of the colour: a dark line-art symbol
        // keeps its lines, and a light detail inside a coloured fallback icon (an arrow on a
        // disc) stays a visible hole instead of vanishing into a silhouette.
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32).scaled(pixels);
        // The image was scaled to exactly the requested pixel size above, because an icon may
        // return a smaller pixmap than asked for. Every pixel is rewritten in place from here.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                const int darkness = 255 - qGray(pixel);
                // The darkness is doubled and capped. A black pixel (gray 0) gives darkness 255,
                // stays 255, and remains fully opaque. A gray of 128 gives darkness 127, doubled
                // to 254, so it is almost opaque. White gives 0, which is transparent. Each
                // division truncates in turn: an opaque source at darkness 254 with an opaque
                // colour gives 255*254/255 = 254.
                const int alpha = qAlpha(pixel) * std::min(255, darkness * 2) / 255 * color.alpha() / 255;
                // Red, green and blue come only from the chosen colour; the source pixel
                // contributes nothing but the alpha.
                line[x] = qRgba(color.red(), color.green(), color.blue(), alpha);
            }
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        // Marks the 2x pixmap as high-density, so it draws at the same logical size as the 1x one.
        pixmap.setDevicePixelRatio(scale);
        result.addPixmap(pixmap, QIcon::Normal);
        // The disabled look comes from the colour the caller chose, not from the style's greying.
        result.addPixmap(pixmap, QIcon::Disabled);
    }
    return result;
}

}
