#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// Presents the sheets of one host view: each sheet is bound to a flag, built afresh whenever its
// flag is raised, shown window-modal over the host's window with open(), and its flag is lowered
// when it finishes. One sheet at a time: while one is up, other raised flags wait their turn, in
// the order the sheets were added. Nothing is shown while the host is hidden: a flag raised then
// is presented when the host comes on screen again, and a sheet that is up when the host hides is
// hidden with it and shown again with it. Lowering the flag of the sheet that is up closes it.
// Each time a sheet is shown it is placed centred over the host's window and kept on that window's
// screen; every sheet takes the brand tint and the type scale's base size.
class SheetPresenter : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QDialog *(QWidget *parent)>;

    explicit SheetPresenter(QWidget *host);
    ~SheetPresenter() override;

    // `raised` reads the flag, `lower` sets it back to false. A sheet without a factory has nothing
    // to show yet: its flag is lowered as soon as it is seen raised.
    void addSheet(const QString &name, std::function<bool()> raised, std::function<void()> lower, Factory make);

    // Looks at the flags again (soon, from the event loop). Call on every flag change.
    void flagsChanged();

    QDialog *current() const { return m_current; }

    // Where a sheet of `size` goes: centred over `host` (a window's frame), moved the least needed
    // to lie inside `available` (its screen's free area); larger than that, its top left corner
    // stays inside.
    static QPoint placement(const QRect &host, const QSize &size, const QRect &available);
    QString currentName() const;

signals:
    // A sheet was built and opened.
    void presented(const QString &name, QDialog *sheet);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Sheet {
        QString name;
        std::function<bool()> raised;
        std::function<void()> lower;
        Factory make;
    };

    void update();
    void present(QDialog *sheet);
    void finished(QDialog *sheet);

    QWidget *m_host;
    std::vector<Sheet> m_sheets;
    QPointer<QDialog> m_current;
    int m_currentIndex = -1;
    bool m_updateQueued = false;
};
