// The application's services over the embedded backend (backend, engine, bridges, the backend's
// clock), set up for a benchmark program as a test fixture sets them up for a test.
#pragma once

#include "tests/app/services/service_fixture.h"

namespace bench {

struct ServiceEnvironment : app_test::ServiceFixture {
    ServiceEnvironment() { SetUp(); }
    ~ServiceEnvironment() override { TearDown(); }
    void TestBody() override {}
    using ServiceFixture::backend;
    using ServiceFixture::clock;
    using ServiceFixture::registrar;
    using ServiceFixture::tap;
};

}  // namespace bench
