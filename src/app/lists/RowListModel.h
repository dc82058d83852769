#pragma once

#include <QAbstractListModel>
#include <QList>

#include <utility>

// A list model over a list of row values that brings itself up to date from a new list with the
// fewest signals: a row whose identity stays in place but whose value changed is updated, and the
// differing run between the common beginning and end is removed and inserted. Views keep their
// scroll position and selection through appends, single removals and in-place changes.
//
// Row needs operator== and a member bool sameItem(const Row &) const telling whether two values
// are the same row (by id).
template <typename Row> class RowListModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

protected:
    using QAbstractListModel::QAbstractListModel;

    const QList<Row> &rows() const { return m_rows; }

    // Whether index names one of the rows. A view or a model checker may ask about the root, which
    // holds no row; an index of another model or out of range is a caller's fault, and said so.
    bool isRow(const QModelIndex &index) const
    {
        return index.isValid()
            && this->checkIndex(index,
                QAbstractItemModel::CheckIndexOption::IndexIsValid
                    | QAbstractItemModel::CheckIndexOption::ParentIsInvalid);
    }

    void replaceRows(const QList<Row> &next)
    {
        const qsizetype common = qMin(m_rows.size(), next.size());
        qsizetype prefix = 0;
        while (prefix < common && m_rows.at(prefix) == next.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < common - prefix && m_rows.at(m_rows.size() - 1 - suffix) == next.at(next.size() - 1 - suffix))
            ++suffix;
        const qsizetype removed = m_rows.size() - prefix - suffix;
        const qsizetype inserted = next.size() - prefix - suffix;
        if (removed == 0 && inserted == 0)
            return;

        if (removed == inserted) {
            bool sameItems = true;
            for (qsizetype i = prefix; i < prefix + removed && sameItems; ++i)
                sameItems = m_rows.at(i).sameItem(next.at(i));
            if (sameItems) {
                m_rows = next;
                Q_EMIT dataChanged(index(int(prefix)), index(int(prefix + removed - 1)));
                return;
            }
        }
        if (removed > 0) {
            beginRemoveRows(QModelIndex(), int(prefix), int(prefix + removed - 1));
            m_rows.remove(prefix, removed);
            endRemoveRows();
        }
        if (inserted > 0) {
            beginInsertRows(QModelIndex(), int(prefix), int(prefix + inserted - 1));
            m_rows = next;
            endInsertRows();
        }
    }

    // Gives some rows new values of the same items; changes holds (row, value) pairs in rising row
    // order. Each run of adjacent rows whose value changed is announced once, so that a view
    // handles only those rows.
    void replaceValues(const QList<std::pair<qsizetype, Row>> &changes)
    {
        qsizetype runFirst = -1;
        qsizetype runLast = -1;
        const auto announceRun = [&] {
            if (runFirst >= 0)
                Q_EMIT dataChanged(index(int(runFirst)), index(int(runLast)));
        };
        for (const auto &[row, value] : changes) {
            if (m_rows.at(row) == value)
                continue;
            m_rows[row] = value;
            if (row != runLast + 1 || runFirst < 0) {
                announceRun();
                runFirst = row;
            }
            runLast = row;
        }
        announceRun();
    }

private:
    QList<Row> m_rows;
};
