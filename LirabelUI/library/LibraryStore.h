#pragma once

#include "CalibreKit/CalibreBook.h"
#include "CalibreKit/CalibreClient.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>

// The server side of the library: the books of the connected Calibre library,
// read page by page in the chosen order and with the chosen search. Every
// page costs one search and one metadata request; a load superseded by a
// reload changes nothing when its answer arrives.
class LibraryStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<CalibreKit::CalibreBook> books READ books NOTIFY booksChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(Sort sort READ sort WRITE setSort NOTIFY sortChanged)
    Q_PROPERTY(qint64 offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool reachedEnd READ reachedEnd NOTIFY reachedEndChanged)
    Q_PROPERTY(bool hasCurrentLoad READ hasCurrentLoad NOTIFY currentLoadChanged)

public:
    // The order asked of the server.
    enum class Sort { recentlyAdded, title, author };
    Q_ENUM(Sort)

    // Every order, in menu order.
    static QList<Sort> allSorts();
    // The raw text of an order ("recentlyAdded", "title", "author").
    static QString rawValue(Sort sort);
    // The order of a raw text, or none.
    static std::optional<Sort> sortFromRawValue(const QString &text);
    // The localized name shown in the sort menu.
    static QString label(Sort sort);
    // The server's sort field ("timestamp", "sort", "author_sort").
    static QString serverField(Sort sort);
    // The server's order ("desc" for recentlyAdded, "asc" otherwise).
    static QString serverOrder(Sort sort);

    // A store that lists libraryID (the server's default when none) through
    // client, pageSize books per page. Nothing loads until asked.
    LibraryStore(CalibreKit::CalibreClient client, std::optional<QString> libraryID, int pageSize,
                 QObject *parent = nullptr);
    ~LibraryStore() override;

    const QList<CalibreKit::CalibreBook> &books() const { return m_books; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString searchText() const { return m_searchText; }
    Sort sort() const { return m_sort; }
    qint64 offset() const { return m_offset; }
    bool reachedEnd() const { return m_reachedEnd; }
    bool hasCurrentLoad() const { return m_currentLoad.has_value(); }
    const CalibreKit::CalibreClient &client() const { return m_client; }
    std::optional<QString> libraryID() const { return m_libraryID; }
    int pageSize() const { return m_pageSize; }

    // Stores the search; starts nothing (the caller reloads).
    void setSearchText(const QString &text);
    // Stores the order; starts nothing (the caller reloads).
    void setSort(Sort sort);

    // True while a further page may exist: not at the end and fewer books than the total.
    bool hasMore() const;

    // Cancels the load under way and lists again from the first page.
    void reload();
    // Loads the next page when there is one and no load is under way.
    void loadMore();
    // Loads the next page when the book is one of the last 8 loaded.
    void loadMoreIfNeeded(const CalibreKit::CalibreBook &current);
    // Fetches one loaded book again and puts it in place; a failure is silent.
    void refreshBook(qint64 id);

signals:
    void booksChanged();
    void totalChanged();
    void isLoadingChanged();
    void isLoadingMoreChanged();
    void errorMessageChanged();
    void searchTextChanged();
    void sortChanged();
    void offsetChanged();
    void reachedEndChanged();
    void currentLoadChanged();
    // A load that was not superseded has ended, well or not.
    void loadFinished();
    // A refresh of one book has ended, whether it changed the list or not.
    void refreshFinished(qint64 id);

private:
    struct Load {
        quint64 generation = 0;
        std::stop_source stop;
    };

    void load(bool append);
    void receiveSearch(quint64 generation, const CalibreKit::SearchResult &result);
    void receiveBooks(quint64 generation, const QList<qint64> &ids,
                      const QMap<qint64, CalibreKit::CalibreBook> &booksByID);
    void failLoad(quint64 generation, const std::exception_ptr &error);
    void finishLoad(quint64 generation);
    bool isCurrent(quint64 generation) const;
    void cancelCurrentLoad();

    void setBooks(QList<CalibreKit::CalibreBook> books);
    void setTotal(qint64 total);
    void setIsLoading(bool value);
    void setIsLoadingMore(bool value);
    void setErrorMessage(std::optional<QString> message);
    void setOffset(qint64 offset);
    void setReachedEnd(bool value);

    CalibreKit::CalibreClient m_client;
    std::optional<QString> m_libraryID;
    int m_pageSize;

    QList<CalibreKit::CalibreBook> m_books;
    qint64 m_total = 0;
    bool m_isLoading = false;
    bool m_isLoadingMore = false;
    std::optional<QString> m_errorMessage;
    QString m_searchText;
    Sort m_sort = Sort::recentlyAdded;
    qint64 m_offset = 0;
    bool m_reachedEnd = false;
    std::optional<Load> m_currentLoad;
    quint64 m_nextGeneration = 0;
};
