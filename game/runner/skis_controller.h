// The hoverboards of the catalogue: each board template carries its code, price, description and sale
// badge, read by the character page and by the run when it builds the board in use.
#pragma once

#include <string>

#include "platform/scene/scene.h"

class SkisController : public engine::Behaviour<SkisController> {
public:
    std::string idSkis = "001";  ///< three-digit code of the board (its model is board_<code>)
    float costSkis = 10000;      ///< price in coins (a whole number)
    int noteSkis = 0;            ///< index of its description in the language tables' heroInfoHoverboard
    std::string iconSale;        ///< icon of a sale badge; empty: none
};
