#include "ui/accessible_enabled_state.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QQuickItem>

namespace {

// Qt Quick's own interface for an item, with the disabled state added while the item is disabled; every
// other question goes to Qt's interface as it is.
class EnabledAwareItem : public QAccessibleInterface {
  public:
    EnabledAwareItem(QQuickItem* item, QAccessibleInterface* quick) : item_(item), quick_(quick) {}
    // Qt's interface stays in Qt's cache under its own id, which deletes it when the application ends:
    // deleting it here too crashed there, while the cache was going.
    ~EnabledAwareItem() override = default;
    EnabledAwareItem(const EnabledAwareItem&) = delete;
    EnabledAwareItem& operator=(const EnabledAwareItem&) = delete;

    bool isValid() const override { return item_ && quick_->isValid(); }
    QObject* object() const override { return item_; }
    QWindow* window() const override { return quick_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return quick_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return quick_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return quick_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return quick_->parent(); }
    QAccessibleInterface* child(int index) const override { return quick_->child(index); }
    int childCount() const override { return quick_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return quick_->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return quick_->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { quick_->setText(t, text); }
    QRect rect() const override { return quick_->rect(); }
    QAccessible::Role role() const override { return quick_->role(); }
    QAccessible::State state() const override {
        QAccessible::State state = quick_->state();
        if (item_ && !item_->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
    QColor foregroundColor() const override { return quick_->foregroundColor(); }
    QColor backgroundColor() const override { return quick_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override { return quick_->interface_cast(type); }

  private:
    QPointer<QQuickItem> item_;
    QAccessibleInterface* quick_; // in Qt's cache of interfaces, which owns it
};

// Set while Qt's own factory is asked for the interface this one wraps.
thread_local bool askingQt = false;

QAccessibleInterface* enabledAwareFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (askingQt || !item) return nullptr;
    askingQt = true;
    QAccessibleInterface* quick = QAccessible::queryAccessibleInterface(item);
    askingQt = false;
    // Qt keeps the interface it made for the item; the item's own entry then names this one.
    return quick ? new EnabledAwareItem(item, quick) : nullptr;
}

} // namespace

void reportDisabledItems() {
    static const bool installed = [] {
        QAccessible::installFactory(enabledAwareFactory);
        return true;
    }();
    (void)installed;
}
