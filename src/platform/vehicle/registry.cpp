#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/controls.h"
#include "platform/vehicle/test_ground.h"

namespace ll {

void registerVehicleComponents() {
    registerClass<Pedal>("Pedal");
    registerClass<SteeringWheel>("SteeringWheel");
    registerClass<DrivingControls>("DrivingControls");
    registerClass<CarController>("CarController");
    registerClass<CameraSettings>("CameraSettings");
    registerClass<ChaseCamera>("ChaseCamera");
    registerClass<TestGround>("TestGround");
}

}  // namespace ll
