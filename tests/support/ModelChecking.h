#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace orvel::test {

// Watches a model the whole test long, as Qt's model checker does, and fails the running test on
// any warning the model gives of an index it was asked about. Asking about the root is allowed, so
// a model must answer it without a word.
inline std::unique_ptr<QAbstractItemModelTester> checkedModel(QAbstractItemModel *model)
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Index QModelIndex")));
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

}
