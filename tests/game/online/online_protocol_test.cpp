// The score exchanges as the game builds and reads them, and the geocoder's answers.
#include <gtest/gtest.h>

#include "game/online/get_country_player.h"
#include "game/online/score_protocol.h"

namespace {

using score_protocol::ListRow;

std::string Encoded(const std::vector<engine::wire::FormField>& fields) {
    return engine::wire::EncodeForm(fields);
}

TEST(ScorePost, FieldsInOrderWithNullsAndHalvesToEven) {
    struct Case {
        float score;
        const char* sent;
    };
    for (Case c : {Case{12.5f, "12"}, Case{13.5f, "14"}, Case{12.6f, "13"}, Case{0, "0"}}) {
        score_protocol::PostValues v{.idUser = "dev-1",
                                     .name = "Null",
                                     .avatar = "",
                                     .totalScore = c.score,
                                     .country = "",
                                     .win = 2,
                                     .lose = 1,
                                     .fail = 3};
        EXPECT_EQ(Encoded(score_protocol::PostFields(v)),
                  std::string("table=useQuindle&idUser=dev-1&name=Null&avatar=Null&score=") + c.sent +
                      "&country=Null&win=2&lose=1&fail=3");
    }
    EXPECT_EQ(Encoded(score_protocol::CountryListFields("")), "table=useQuindle&limit=30&country=Null");
    EXPECT_EQ(Encoded(score_protocol::CountryListFields("FR")), "table=useQuindle&limit=30&country=FR");
    EXPECT_TRUE(score_protocol::IsAcknowledged("Done"));
    for (const char* body : {"done", "", "Done\n", "Error"})
        EXPECT_FALSE(score_protocol::IsAcknowledged(body)) << body;
}

TEST(ScoreList, LinesAreNumberedWithEmptyOnesCountedAndShortOnesSkipped) {
    auto rows = score_protocol::ParseList("a;Null;300\n\nc;http://x/c.png;100;extra\nbroken;line\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].line, 0);
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[1].line, 2);
    EXPECT_EQ(rows[1].avatar, "http://x/c.png");
    EXPECT_EQ(rows[1].score, "100");
    EXPECT_TRUE(score_protocol::ParseList("null").empty());
    EXPECT_TRUE(score_protocol::ParseList("").empty());
}

TEST(Rivals, PlayersAtOrAboveTheBestScoreInListOrder) {
    auto r = score_protocol::RivalsFromCountryList("A;a.png;900\nB;Null;700\nC;Null;500\nD;Null;x7\n", 700);
    EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(r.scores, (std::vector<float>{900, 700}));
    EXPECT_EQ(r.avatars, (std::vector<std::string>{"a.png", "Null"}));
    EXPECT_TRUE(score_protocol::RivalsFromCountryList("null", 0).names.empty());
}

constexpr const char* kFrance = R"(<?xml version="1.0" encoding="UTF-8"?>
<GeocodeResponse>
 <status>OK</status>
 <result>
  <type>street_address</type>
  <formatted_address>1 Rue de Rivoli, 75001 Paris, France</formatted_address>
  <address_component><long_name>Paris</long_name><short_name>Paris</short_name><type>locality</type><type>political</type></address_component>
  <address_component><long_name>France</long_name><short_name>FR</short_name><type>country</type><type>political</type></address_component>
 </result>
 <result><address_component><short_name>DE</short_name><type>country</type></address_component></result>
</GeocodeResponse>)";

TEST(Geocoder, TheFirstResultsCountryComponentOrNothing) {
    EXPECT_EQ(GetCountryPlayer::CountryFromAnswer(kFrance), "FR");
    struct Case {
        const char* what;
        const char* xml;
    };
    for (Case c : {Case{"no results", "<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>"},
                   Case{"not well-formed", "<GeocodeResponse><status>OK</status><result>"},
                   Case{"not XML", "garbage \x01\xff"},
                   Case{"no country",
                        "<r><status>OK</status><result><address_component><short_name>P</short_name>"
                        "<type>locality</type></address_component></result></r>"}})
        EXPECT_FALSE(GetCountryPlayer::CountryFromAnswer(c.xml)) << c.what;
    EXPECT_EQ(GetCountryPlayer::GeocodeAddress("http://g/xml", 48.8566f, 2.35f),
              "http://g/xml?latlng=48.8566,2.35&sensor=true");
    EXPECT_TRUE(LocationService::ParsePosition("48.85,2.35"));
    for (const char* bad : {"", "48.85", "91,0", "1,2,3", "a,b"})
        EXPECT_FALSE(LocationService::ParsePosition(bad)) << bad;
}

}  // namespace
