#pragma once
#include <QCoreApplication>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

// Several test classes in one executable. Each class is created just before its run and
// destroyed right after, so that what one holds never overlaps the next.
using TestFactory = std::unique_ptr<QObject> (*)();

namespace TestRunner {

// The functions QtTest runs: private slots without arguments, other than the hooks and _data.
inline QStringList testFunctions(const QMetaObject &meta)
{
    static const QList<QByteArray> hooks{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || method.returnMetaType() != QMetaType::fromType<void>())
            continue;
        const QByteArray name = method.name();
        if (!name.endsWith("_data") && !hooks.contains(name))
            names << QString::fromLatin1(name);
    }
    return names;
}

inline bool takesValue(const QString &option)
{
    static const QStringList options{"-o",          "-maxwarnings", "-eventdelay",   "-keydelay",
                                     "-mousedelay", "-perfcounter", "-minimumvalue", "-minimumtotal",
                                     "-iterations", "-median"};
    return options.contains(option);
}

// "out.xml,xml" becomes "out-TestLog.xml,xml": one file per class. "-" (the console) stays.
inline QString classOutput(const QString &value, const QString &className)
{
    const qsizetype comma = value.lastIndexOf(QLatin1Char(','));
    const QString file = comma < 0 ? value : value.left(comma);
    if (file == QLatin1String("-"))
        return value;
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const qsizetype at = dot > file.lastIndexOf(QLatin1Char('/')) ? dot : file.size();
    return file.left(at) + QLatin1Char('-') + className + value.mid(at);
}

} // namespace TestRunner

// Runs every class with the command-line options. A named test function ("name" or
// "name:tag") goes only to the classes that have it, and classes with none of the named
// functions are left out. -functions lists the functions of every class.
inline int RunTestClasses(int argc, char **argv, const std::vector<TestFactory> &classes)
{
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QStringList options;
    QStringList selectors;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!arg.startsWith(QLatin1Char('-'))) {
            selectors << arg;
            continue;
        }
        options << arg;
        if (TestRunner::takesValue(arg) && i + 1 < argc)
            options << QString::fromLocal8Bit(argv[++i]);
    }
    const bool listOnly = options.contains(QLatin1String("-functions"));

    int status = 0;
    QStringList claimed;
    for (const TestFactory make : classes) {
        const std::unique_ptr<QObject> test = make();
        const QString className = QString::fromLatin1(test->metaObject()->className());
        const QStringList functions = TestRunner::testFunctions(*test->metaObject());
        if (listOnly) {
            for (const QString &function : functions)
                std::printf("%s()\n", qPrintable(function));
            continue;
        }
        QStringList args{QString::fromLocal8Bit(argv[0])};
        for (qsizetype i = 0; i < options.size(); ++i) {
            args << options[i];
            if (options[i] == QLatin1String("-o") && i + 1 < options.size() && classes.size() > 1)
                args << TestRunner::classOutput(options[++i], className);
        }
        QStringList own;
        for (const QString &selector : selectors) {
            if (functions.contains(selector.section(QLatin1Char(':'), 0, 0)))
                own << selector;
        }
        if (!selectors.isEmpty() && own.isEmpty())
            continue;
        claimed << own;
        status |= QTest::qExec(test.get(), args + own);
    }
    for (const QString &selector : selectors) {
        if (!listOnly && !claimed.contains(selector)) {
            std::fprintf(stderr, "Unknown test function: '%s'\n", qPrintable(selector));
            status |= 1;
        }
    }
    return status;
}
