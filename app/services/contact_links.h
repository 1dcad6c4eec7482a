// Where people reach the makers of this installation: the support e-mail address, the product's web
// site, the maker's site and the community link, from the deployment settings' public options. An
// unset one is reported with a warning toast instead of opening something made up.
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

class ContactLinks {
public:
    enum class Kind { SupportEmail, WebSite, MakerSite, CommunityLink };

    // The option's name and what the warning calls it.
    static QString optionKey(Kind kind);
    static QString label(Kind kind);
    // "<label> is not set for this installation."
    static QString notSetMessage(Kind kind);

    // The configured value (trimmed), or none when unset.
    static QCoro::Task<std::optional<QString>> value(Kind kind);
    // The address to open: a mail link for the e-mail address (with `suffix` as its query), the site
    // with `suffix` appended otherwise; none when unset.
    static std::optional<QString> address(Kind kind, const std::optional<QString>& value, const QString& suffix = {});
    // Opens the address, or shows the warning toast when the option is unset.
    static QCoro::Task<> open(QWidget* context, Kind kind, QString suffix = {});
};
