// The region list of the main window and the addresses its link controls open.
#pragma once

#include <string>
#include <vector>

// The 74 region items "<city>-http://<abbreviation>.<site domain>/", in list order.
std::vector<std::string> RegionItems();

// The usage page: the homepage address with "sm.html" appended, nothing between.
std::string UsagePageAddress(const std::string& homepageUrl);
// The chat link of the customer service with the QQ number inserted unchanged.
std::string SupportChatAddress(const std::string& supportQq);
