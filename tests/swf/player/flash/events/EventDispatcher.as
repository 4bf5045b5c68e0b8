package flash.events {
public class EventDispatcher {
  public function EventDispatcher(target:Object = null) {}
}
}
