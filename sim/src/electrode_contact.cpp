#include "electrode_contact.h"

#include <array>
#include <sstream>

namespace vxsim::detail {
namespace {

struct ContactRow {
    Contact contact;
    const char* name;
};

constexpr std::array<ContactRow, 4> kContacts{{
    {Contact::Good, "good"},
    {Contact::Poor, "poor"},
    {Contact::Off, "off"},
    {Contact::Flat, "flat"},
}};

}  // namespace

const char* contactName(Contact contact) {
    for (const ContactRow& row : kContacts) {
        if (row.contact == contact) {
            return row.name;
        }
    }
    return "good";
}

std::optional<std::vector<Contact>> parseContacts(const std::string& text) {
    std::vector<Contact> contacts;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const ContactRow* found = nullptr;
        for (const ContactRow& row : kContacts) {
            if (word == row.name) {
                found = &row;
            }
        }
        if (found == nullptr) {
            return std::nullopt;
        }
        contacts.push_back(found->contact);
    }
    return contacts;
}

Contact contactOf(const std::vector<Contact>& contacts, std::size_t index) {
    return index < contacts.size() ? contacts[index] : Contact::Good;
}

std::string contactText(const std::vector<Contact>& contacts, std::size_t count) {
    std::string text;
    for (std::size_t electrode = 0; electrode < count; ++electrode) {
        text += (electrode == 0 ? "" : " ");
        text += contactName(contactOf(contacts, electrode));
    }
    return text;
}

}  // namespace vxsim::detail
