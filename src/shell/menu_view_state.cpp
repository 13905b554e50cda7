#include "shell/menu_view_state.h"

std::optional<QString> MenuViewState::currentIdentityId(const QList<IdentityDTO> &identities,
                                                        const std::optional<QString> &selectedIdentityId)
{
    if (selectedIdentityId)
        return selectedIdentityId;
    if (!identities.isEmpty())
        return identities.first().slug;
    return std::nullopt;
}

std::optional<IdentityDTO> MenuViewState::currentIdentity(const QList<IdentityDTO> &identities,
                                                          const std::optional<QString> &selectedIdentityId)
{
    const std::optional<QString> id = currentIdentityId(identities, selectedIdentityId);
    if (!id)
        return std::nullopt;
    for (const IdentityDTO &identity : identities) {
        if (identity.slug == *id)
            return identity;
    }
    return std::nullopt;
}
