#include "platform/RuntimeClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using platform::RuntimeClass;
using platform::SchemaPolicy;
using platform::Serializable;

// An abstract base with a record of its own, and two creatable classes below it.
class RtcShape : public Serializable {
    VESTREL_DECLARE_DYNAMIC(RtcShape)
};
VESTREL_IMPLEMENT_DYNAMIC(RtcShape, platform::Serializable)

class RtcPolygon : public RtcShape {
    VESTREL_DECLARE_SERIAL(RtcPolygon)
protected:
    RtcPolygon() = default;  // only the class record creates one
};
VESTREL_IMPLEMENT_SERIAL(RtcPolygon, RtcShape, 3, SchemaPolicy::Versionable)

class RtcSquare : public RtcPolygon {
    VESTREL_DECLARE_SERIAL(RtcSquare)
};
VESTREL_IMPLEMENT_SERIAL(RtcSquare, RtcPolygon, 1, SchemaPolicy::Fixed)

class RtcOther : public Serializable {
    VESTREL_DECLARE_SERIAL(RtcOther)
};
VESTREL_IMPLEMENT_SERIAL(RtcOther, platform::Serializable, 1, SchemaPolicy::Fixed)

const RuntimeClass& Shape = RtcShape::StaticRuntimeClass();
const RuntimeClass& Polygon = RtcPolygon::StaticRuntimeClass();
const RuntimeClass& Square = RtcSquare::StaticRuntimeClass();
const RuntimeClass& Other = RtcOther::StaticRuntimeClass();
const RuntimeClass& Root = Serializable::StaticRuntimeClass();

TEST(RuntimeClass, RecordsNameSchemaPolicyAndBase) {
    EXPECT_EQ(Polygon.Name(), "RtcPolygon");
    EXPECT_EQ(Polygon.Schema(), 3);
    EXPECT_TRUE(Polygon.IsVersionable());
    EXPECT_EQ(Polygon.Base(), &Shape);
    EXPECT_EQ(Square.Base(), &Polygon);
    EXPECT_FALSE(Square.IsVersionable());
    EXPECT_EQ(Shape.Base(), &Root);
    EXPECT_EQ(Root.Base(), nullptr);
}

TEST(RuntimeClass, IsDerivedFromFollowsTheWholeChain) {
    struct Case {
        const RuntimeClass& cls;
        const RuntimeClass& base;
        bool derived;
    };
    const Case cases[] = {
        {Square, Square, true}, {Square, Polygon, true}, {Square, Shape, true}, {Square, Root, true},
        {Polygon, Square, false}, {Shape, Polygon, false}, {Other, Shape, false}, {Square, Other, false},
        {Root, Shape, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls.IsDerivedFrom(c.base), c.derived) << c.cls.Name() << " from " << c.base.Name();
}

TEST(RuntimeClass, OnlyRegisteredCreatableClassesAreFoundByName) {
    EXPECT_EQ(RuntimeClass::FromName("RtcSquare"), &Square);
    EXPECT_EQ(RuntimeClass::FromName("RtcPolygon"), &Polygon);
    for (const char* name : {"RtcShape", "Serializable", "rtcsquare", "RtcSquare ", "", "RtcSquar"})
        EXPECT_EQ(RuntimeClass::FromName(name), nullptr) << '"' << name << '"';
}

TEST(RuntimeClass, CreatesAnEmptyObjectOfItsOwnClass) {
    const std::unique_ptr<Serializable> square = RuntimeClass::FromName("RtcSquare")->CreateObject();
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(&square->GetRuntimeClass(), &Square);
    EXPECT_NE(dynamic_cast<RtcSquare*>(square.get()), nullptr);
    EXPECT_TRUE(square->IsKindOf(Shape));
    EXPECT_FALSE(square->IsKindOf(Other));

    // A protected constructor is reachable through the class record.
    const std::unique_ptr<Serializable> polygon = Polygon.CreateObject();
    EXPECT_EQ(&polygon->GetRuntimeClass(), &Polygon);

    EXPECT_EQ(Shape.CreateObject(), nullptr);
    EXPECT_EQ(Root.CreateObject(), nullptr);
}

TEST(RuntimeClass, StoredSchemaAcceptedByPolicy) {
    EXPECT_TRUE(Square.AcceptsSchema(1));
    EXPECT_FALSE(Square.AcceptsSchema(0));
    EXPECT_FALSE(Square.AcceptsSchema(2));
    for (const std::uint16_t stored : {0, 1, 3, 4, 0xFFFE}) EXPECT_TRUE(Polygon.AcceptsSchema(stored)) << stored;
}

TEST(RuntimeClass, ANameRegisteredTwiceOrAClassWithoutFactoryIsRefused) {
    static const RuntimeClass impostor(
        "RtcSquare", 1, SchemaPolicy::Fixed, []() -> std::unique_ptr<Serializable> { return nullptr; }, &Root);
    EXPECT_THROW(RuntimeClass::Register(impostor), std::logic_error);
    EXPECT_EQ(RuntimeClass::FromName("RtcSquare"), &Square);

    static const RuntimeClass abstract("RtcAbstractOnly", 1, SchemaPolicy::Fixed, nullptr, &Root);
    EXPECT_THROW(RuntimeClass::Register(abstract), std::logic_error);
    EXPECT_EQ(RuntimeClass::FromName("RtcAbstractOnly"), nullptr);
}

}  // namespace
